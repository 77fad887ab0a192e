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
#include <string>

// ParseServerListFile appends to these rather than replacing them, so each run relies on the lists
// having been emptied before its list is read.
std::vector<std::wstring> CenterServerList;
std::vector<std::wstring> UserServerList;

// As a namespace-scope object it starts zero-initialized, which is LIST_NOT_DOWNLOADED, the first
// enumerator.
ServerListOutcome ServerListState;

namespace {

// The whole file, or an empty one and the reason it could not be read: missing, over
// SERVER_LIST_MAX_BYTES or not read completely.
std::wstring ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"无法打开(errorcode=" + std::to_wstring(GetLastError()) + L")";
    LARGE_INTEGER size = {};
    std::wstring failure;
    if (!GetFileSizeEx(file, &size)) {
        failure = L"无法读取(errorcode=" + std::to_wstring(GetLastError()) + L")";
    } else if (static_cast<uint64_t>(size.QuadPart) > SERVER_LIST_MAX_BYTES) {
        failure = L"大于1MB";
    } else {
        // Resized only after the size passed the SERVER_LIST_MAX_BYTES check, so an oversized file
        // is never allocated or read.
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file skips ReadFile; read stays 0, which matches the size, so the file counts
        // as read without failure.
        if (!data.empty() &&
            !ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &read, nullptr))
            failure = L"无法读取(errorcode=" + std::to_wstring(GetLastError()) + L")";
        else if (read != data.size())
            failure = L"无法读取(不完整)";
    }
    CloseHandle(file);
    if (!failure.empty())
        data.clear();
    return failure;
}

std::vector<std::wstring> WideLines(const std::vector<std::string>& lines) {
    std::vector<std::wstring> wide;
    for (const std::string& line : lines)
        wide.push_back(AnsiToWide(line));
    return wide;
}

// A row that says 通过(256/256) must not hide the entries it never tested.
void LogUntestedEntries(int row, const wchar_t* kind, size_t count) {
    // count is the number of entries past the first SERVER_ENTRIES_MAX of a kind: 300 center lines
    // give 44, logged in one line.
    if (count)
        WriteLog(0, row, L"IP列表的%s超过%u个，另有%u个未测试\r\n", kind,
                 static_cast<unsigned>(SERVER_ENTRIES_MAX), static_cast<unsigned>(count));
}

// Nor one that says 通过(1/1) the lines of the list it could not use.
void LogUnusedLines(int row, const UnusedLines& unused) {
    // At most SERVER_UNUSED_LINES_LISTED lines are named by number; the rest are summed into one
    // line.
    for (const size_t number : unused.numbers)
        WriteLog(0, row, L"IP列表第%u行无法识别，未使用\r\n", static_cast<unsigned>(number));
    if (unused.unlisted)
        WriteLog(0, row, L"IP列表另有%u行无法识别，未使用\r\n",
                 static_cast<unsigned>(unused.unlisted));
}

// A row of 未通过(0/0) says why it tested nothing.
void LogNoEntries(int row, const wchar_t* kind, size_t entries) {
    if (entries == 0)
        WriteLog(3, row, L"IP列表中没有%s\r\n", kind);
}

void LogUnreadableList(const std::wstring& reason) {
    WriteLog(3, ROW_CENTER, L"IP列表%s，没有可测试的中心服务器\r\n", reason.c_str());
    WriteLog(3, ROW_USER, L"IP列表%s，没有可测试的用户服务器\r\n", reason.c_str());
}

void NoteListState(ServerListOutcome state) {
    // The run check and the write share the lock, so a stale worker cannot overwrite what a newer
    // run's reset set.
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (RunIsCurrent())
        ServerListState = state;
}

} // namespace

std::wstring ServerListPath() {
    return ToolDir + L"\\check_iplist.conf";
}

void ParseServerListFile() {
    std::vector<uint8_t> data;
    const std::wstring failure = ReadWholeFile(ServerListPath(), data);
    // Rc4Crypt works in place, and the short circuit skips it after a read failure, so that
    // failure is the reason logged.
    if (!failure.empty() || !Rc4Crypt(data.data(), data.size())) {
        // A stale run logs nothing; NoteListState checks again under the lock, since the run may
        // turn stale between the two checks.
        if (!RunIsCurrent())
            return;
        NoteListState(LIST_UNREADABLE);
        LogUnreadableList(failure.empty() ? L"无法解密(密钥为空)" : failure);
        return;
    }
    const ServerListLines lines = SplitServerList(data.data(), data.size());
    std::vector<std::wstring> center = WideLines(lines.center);
    std::vector<std::wstring> user = WideLines(lines.user);
    {
        std::lock_guard<std::mutex> hold(ServerTestLock);
        // Checked under the lock that covers the appends, so a newer run's reset comes either
        // before this check or after the appends.
        if (!RunIsCurrent())
            return;
        ServerListState = LIST_READ;
        CenterServerList.insert(CenterServerList.end(), center.begin(), center.end());
        UserServerList.insert(UserServerList.end(), user.begin(), user.end());
    }
    LogUnusedLines(ROW_CENTER, lines.unusedCenter);
    LogUnusedLines(ROW_USER, lines.unusedUser);
    LogUntestedEntries(ROW_CENTER, L"中心服务器", lines.droppedCenter);
    LogUntestedEntries(ROW_USER, L"用户服务器", lines.droppedUser);
    LogNoEntries(ROW_CENTER, L"中心服务器", center.size());
    LogNoEntries(ROW_USER, L"用户服务器", user.size());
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
    // _snwprintf leaves no terminator when it fills the count, so the last element is set here; a
    // dotted address needs at most 15 characters.
    text[63] = L'\0';
    return text;
}
