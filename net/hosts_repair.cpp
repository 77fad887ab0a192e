// The hosts file repair. The new file is written completely beside the old one (hosts_new)
// and then moved over it in one step, so a failure never leaves the machine without a hosts
// file.
#include "net/hosts_repair.h"

#include "base/ansi_text.h"
#include "base/shell_state.h"
#include "base/whole_file.h"
#include "net/hosts_rewrite.h"

#include <windows.h>

namespace {

constexpr int CENTER_HOST = 1;
constexpr int SECOND_CENTER_HOST = 2;

bool ReadFileText(const std::wstring& path, std::string* text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    char piece[4096];
    DWORD read = 0;
    while ((ok = ReadFile(file, piece, sizeof piece, &read, nullptr) != FALSE) && read > 0)
        text->append(piece, read);
    CloseHandle(file);
    return ok;
}

bool IsAccessFailure(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_WRITE_PROTECT;
}

} // namespace

int RepairHostsFile(const std::wstring& addressText) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring hosts = std::wstring(system) + L"\\drivers\\etc\\hosts";
    const std::wstring fresh = std::wstring(system) + L"\\drivers\\etc\\hosts_new";
    std::string old;
    if (!ReadFileText(hosts, &old))
        return 1;
    const std::string text = RewriteHosts(old, DomainList[CENTER_HOST],
                                          DomainList[SECOND_CENTER_HOST], WideToAnsi(addressText));
    if (!WriteWholeFile(fresh, text))
        return 1;
    if (MoveFileExW(fresh.c_str(), hosts.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return IsAccessFailure(GetLastError()) ? 2 : 3;
}
