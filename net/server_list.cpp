// Reads the downloaded server list and decodes its entries.
#include "net/server_list.h"

#include "base/ansi_text.h"
#include "base/rc4_crypt.h"
#include "base/shell_state.h"
#include "net/server_list_text.h"
#include "net/server_tests.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>

std::vector<std::wstring> CenterServerList;
std::vector<std::wstring> UserServerList;

namespace {

// The whole file, or nothing when it is missing, empty, over SERVER_LIST_MAX_BYTES or cannot
// be read completely.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    std::vector<uint8_t> data;
    if (size != INVALID_FILE_SIZE && size != 0 && size <= SERVER_LIST_MAX_BYTES && high == 0) {
        data.resize(size);
        DWORD read = 0;
        if (!ReadFile(file, data.data(), size, &read, nullptr) || read != size)
            data.clear();
    }
    CloseHandle(file);
    return data;
}

std::vector<std::wstring> WideLines(const std::vector<std::string>& lines) {
    std::vector<std::wstring> wide;
    for (const std::string& line : lines)
        wide.push_back(AnsiToWide(line));
    return wide;
}

// A row that says 通过(256/256) must not hide the entries it never tested.
void LogUntestedEntries(int row, const wchar_t* kind, size_t count) {
    if (count)
        WriteLog(0, row, L"IP列表的%s超过%u个，另有%u个未测试\r\n", kind,
                 static_cast<unsigned>(SERVER_ENTRIES_MAX), static_cast<unsigned>(count));
}

} // namespace

std::wstring ServerListPath() {
    return ToolDir + L"\\check_iplist.conf";
}

void ParseServerListFile() {
    std::vector<uint8_t> data = ReadWholeFile(ServerListPath());
    if (data.empty() || !Rc4Crypt(data.data(), data.size()))
        return;
    const ServerListLines lines = SplitServerList(data.data(), data.size());
    LogUntestedEntries(ROW_CENTER, L"中心服务器", lines.droppedCenter);
    LogUntestedEntries(ROW_USER, L"用户服务器", lines.droppedUser);
    std::vector<std::wstring> center = WideLines(lines.center);
    std::vector<std::wstring> user = WideLines(lines.user);
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (!RunIsCurrent())
        return;
    CenterServerList.insert(CenterServerList.end(), center.begin(), center.end());
    UserServerList.insert(UserServerList.end(), user.begin(), user.end());
}

ServerAddr DecodeServerEntry(const std::wstring& entry) {
    const ServerEntryParts parts = SplitServerEntry(
        std::u16string(reinterpret_cast<const char16_t*>(entry.data()), entry.size()));
    const std::wstring address(reinterpret_cast<const wchar_t*>(parts.address.data()),
                               parts.address.size());
    return {inet_addr(WideToAnsi(address).c_str()), parts.port};
}

std::wstring AddressText(uint32_t address) {
    const auto* octets = reinterpret_cast<const uint8_t*>(&address);
    wchar_t text[64];
    _snwprintf(text, 63, L"%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    text[63] = L'\0';
    return text;
}
