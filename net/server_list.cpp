// Reads the downloaded server list and decodes its entries.
#include "net/server_list.h"

#include "app/shell_state.h"
#include "net/server_list_text.h"
#include "report/file_crypt.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>

std::vector<std::wstring> CenterServerList;
std::vector<std::wstring> UserServerList;

namespace {

std::wstring FromAnsi(const std::string& text) {
    if (text.empty())
        return {};
    const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(chars, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                        chars);
    return wide;
}

std::string ToAnsi(const std::wstring& text) {
    if (text.empty())
        return {};
    const int bytes = WideCharToMultiByte(
        CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes, '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                        bytes, nullptr, nullptr);
    return narrow;
}

// The whole file, or nothing when it is missing, empty or cannot be read completely.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    std::vector<uint8_t> data;
    if (size != INVALID_FILE_SIZE && size != 0 && high == 0) {
        data.resize(size);
        DWORD read = 0;
        if (!ReadFile(file, data.data(), size, &read, nullptr) || read != size)
            data.clear();
    }
    CloseHandle(file);
    return data;
}

} // namespace

void ParseServerListFile() {
    std::vector<uint8_t> data = ReadWholeFile(ToolDir + L"\\check_iplist.conf");
    if (data.empty() || !Rc4Crypt(data.data(), data.size()))
        return;
    const ServerListLines lines = SplitServerList(data.data(), data.size());
    for (const std::string& line : lines.center)
        CenterServerList.push_back(FromAnsi(line));
    for (const std::string& line : lines.user)
        UserServerList.push_back(FromAnsi(line));
}

ServerAddr DecodeServerEntry(const std::wstring& entry) {
    const ServerEntryParts parts = SplitServerEntry(
        std::u16string(reinterpret_cast<const char16_t*>(entry.data()), entry.size()));
    const std::wstring address(reinterpret_cast<const wchar_t*>(parts.address.data()),
                               parts.address.size());
    return {inet_addr(ToAnsi(address).c_str()), parts.port};
}

std::wstring AddressText(uint32_t address) {
    const auto* octets = reinterpret_cast<const uint8_t*>(&address);
    wchar_t text[64];
    _snwprintf(text, 63, L"%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    text[63] = L'\0';
    return text;
}
