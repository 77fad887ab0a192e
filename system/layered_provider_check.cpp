// The layered service provider check: every Winsock catalogue entry whose provider DLL is not
// the system's own mswsock.dll is logged under "LSP劫持". It only reports; the catalogue is
// never changed.
#include "system/layered_provider_check.h"

#include "app/result_list.h"
#include "run/log_sink.h"
#include "system/provider_name.h"

#include <ws2spi.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

HANDLE ProviderHeap;

namespace {

constexpr SIZE_T PROVIDER_HEAP_INITIAL_BYTES = 128000;
constexpr int PROVIDER_PATH_CHARS = 259;
// Every part gets room for the whole path: _wsplitpath (unlike its _s form, which Windows
// XP's run-time lacks) does not check the sizes.
constexpr int PATH_PART_CHARS = PROVIDER_PATH_CHARS + 1;

// The provider path as registered, environment variables unexpanded; false for an entry
// whose path cannot be read, which is skipped.
bool ReadProviderPath(GUID& providerId, wchar_t (&path)[PROVIDER_PATH_CHARS + 1]) {
    int length = PROVIDER_PATH_CHARS;
    int error = 0;
    const bool read = WSCGetProviderPath(&providerId, path, &length, &error) == 0;
    path[PROVIDER_PATH_CHARS] = L'\0';
    return read;
}

bool IsSystemProviderFile(const wchar_t* expandedPath) {
    wchar_t drive[PATH_PART_CHARS] = {};
    wchar_t directory[PATH_PART_CHARS] = {};
    wchar_t name[PATH_PART_CHARS] = {};
    wchar_t extension[PATH_PART_CHARS] = {};
    _wsplitpath(expandedPath, drive, directory, name, extension);
    const std::u16string fileName = ProviderFileName(reinterpret_cast<const char16_t*>(name),
                                                     reinterpret_cast<const char16_t*>(extension));
    return IsSystemProviderName(fileName);
}

void ReportProvider(WSAPROTOCOL_INFOW& record) {
    wchar_t path[PROVIDER_PATH_CHARS + 1] = {};
    if (ReadProviderPath(record.ProviderId, path) && IsForeignProviderPath(path))
        WriteLog(0, ROW_LSP, L"lsp : %s\r\n", path);
}

} // namespace

bool IsForeignProviderPath(const wchar_t* path) {
    if (!path[0] || wcslen(path) > PROVIDER_PATH_CHARS)
        return false;
    wchar_t expanded[PROVIDER_PATH_CHARS + 1] = {};
    const DWORD needed = ExpandEnvironmentStringsW(path, expanded, PROVIDER_PATH_CHARS);
    if (needed == 0 || needed > PROVIDER_PATH_CHARS)
        return false;
    return !IsSystemProviderFile(expanded);
}

WSAPROTOCOL_INFOW* EnumerateProviders(int* count) {
    if (!count)
        return nullptr;
    *count = 0;
    DWORD needed = 0;
    int error = 0;
    if (WSCEnumProtocols(nullptr, nullptr, &needed, &error) == SOCKET_ERROR) {
        if (error != WSAENOBUFS)
            return nullptr;
        error = 0;
    }
    if (!ProviderHeap)
        return nullptr;
    auto* records =
        static_cast<WSAPROTOCOL_INFOW*>(HeapAlloc(ProviderHeap, HEAP_ZERO_MEMORY, needed));
    if (!records)
        error = WSAENOBUFS;
    if (records) {
        const int listed = WSCEnumProtocols(nullptr, records, &needed, &error);
        if (listed != SOCKET_ERROR)
            *count = listed;
    }
    if (error != 0 && records) {
        HeapFree(ProviderHeap, 0, records);
        *count = 0;
        return nullptr;
    }
    return records;
}

void CheckLayeredProviders() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测LSP......\r\n");
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    ProviderHeap = HeapCreate(0, PROVIDER_HEAP_INITIAL_BYTES, 0);
    int count = 0;
    WSAPROTOCOL_INFOW* records = EnumerateProviders(&count);
    const bool readable = records != nullptr;
    if (readable) {
        for (int i = 0; i < count; ++i)
            ReportProvider(records[i]);
        HeapFree(ProviderHeap, 0, records);
    } else {
        std::fputs("EnumerateProviders: Unable to enumerate Winsock catalog\n", stderr);
        WriteLog(0, ROW_LSP, L"lsp 检测失败 ：不能枚举\r\n");
    }
    if (ProviderHeap)
        HeapDestroy(ProviderHeap);
    ProviderHeap = nullptr;
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"LSP检测完成\r\n\r\n");
    SetRowCell(ROW_LSP, CELL_RESULT, readable ? L"通过" : L"未通过");
    SetRowCell(ROW_LSP, CELL_DETAILS, L"详情");
}
