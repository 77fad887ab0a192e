// The layered service provider check: every Winsock catalogue entry whose provider DLL is not
// the system's own mswsock.dll is logged under "LSP劫持". It only reports; the catalogue is
// never changed.
#include "system/layered_provider_check.h"

#include "results/result_sink.h"
#include "system/provider_name.h"

#include <ws2spi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

namespace {

constexpr SIZE_T PROVIDER_HEAP_INITIAL_BYTES = 128000;
constexpr int PROVIDER_PATH_CHARS = 259;
// Every part gets room for the whole path: _wsplitpath (unlike its _s form, which Windows
// XP's run-time lacks) does not check the sizes.
constexpr int PATH_PART_CHARS = PROVIDER_PATH_CHARS + 1;

// The provider path as registered, environment variables unexpanded; false with the
// Winsock error code for an entry whose path cannot be read.
bool ReadProviderPath(GUID& providerId, wchar_t (&path)[PROVIDER_PATH_CHARS + 1], int& error) {
    int length = PROVIDER_PATH_CHARS;
    error = 0;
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

// The entry's protocol name, which the catalogue need not have terminated.
std::wstring ProtocolName(const WSAPROTOCOL_INFOW& record) {
    const wchar_t* end = std::find(record.szProtocol, std::end(record.szProtocol), L'\0');
    return std::wstring(record.szProtocol, end);
}

// One line per entry that could not be checked, naming the entry and why.
void LogUnchecked(const WSAPROTOCOL_INFOW& record, const std::wstring& reason) {
    WriteLog(0, ROW_LSP, L"lsp 无法检测 ：目录项 %u (%s) - %s\r\n",
             static_cast<unsigned>(record.dwCatalogEntryId),
             EscapeControlChars(ProtocolName(record)).c_str(), reason.c_str());
}

// Logs a foreign provider, or an entry that could not be checked; false for the latter.
bool ReportProvider(WSAPROTOCOL_INFOW& record) {
    wchar_t path[PROVIDER_PATH_CHARS + 1] = {};
    int error = 0;
    if (!ReadProviderPath(record.ProviderId, path, error)) {
        // A path longer than the buffer is refused as a buffer too small.
        LogUnchecked(record, error == WSAEFAULT
                                 ? std::wstring(L"路径过长")
                                 : L"路径读取失败(errcode:" + std::to_wstring(error) + L")");
        return false;
    }
    switch (JudgeProviderPath(path)) {
    case PROVIDER_SYSTEM: return true;
    case PROVIDER_FOREIGN:
        WriteLog(0, ROW_LSP, L"lsp : %s\r\n", EscapeControlChars(path).c_str());
        return true;
    case PROVIDER_PATH_EMPTY: LogUnchecked(record, L"路径为空"); return false;
    case PROVIDER_PATH_TOO_LONG: LogUnchecked(record, L"路径过长"); return false;
    case PROVIDER_PATH_UNEXPANDABLE: LogUnchecked(record, L"路径无法展开"); return false;
    }
    return false;
}

} // namespace

ProviderPathVerdict JudgeProviderPath(const wchar_t* path) {
    if (!path[0])
        return PROVIDER_PATH_EMPTY;
    if (wcslen(path) > PROVIDER_PATH_CHARS)
        return PROVIDER_PATH_TOO_LONG;
    wchar_t expanded[PROVIDER_PATH_CHARS + 1] = {};
    const DWORD needed = ExpandEnvironmentStringsW(path, expanded, PROVIDER_PATH_CHARS);
    if (needed == 0)
        return PROVIDER_PATH_UNEXPANDABLE;
    if (needed > PROVIDER_PATH_CHARS)
        return PROVIDER_PATH_TOO_LONG;
    return IsSystemProviderFile(expanded) ? PROVIDER_SYSTEM : PROVIDER_FOREIGN;
}

WSAPROTOCOL_INFOW* EnumerateProviders(HANDLE heap, int* count, int* error) {
    int ignored = 0;
    int& failure = error ? *error : ignored;
    failure = 0;
    if (!count)
        return nullptr;
    *count = 0;
    DWORD needed = 0;
    if (WSCEnumProtocols(nullptr, nullptr, &needed, &failure) == SOCKET_ERROR) {
        if (failure != WSAENOBUFS)
            return nullptr;
        failure = 0;
    }
    auto* records =
        heap ? static_cast<WSAPROTOCOL_INFOW*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, needed)) : nullptr;
    if (!records) {
        failure = WSAENOBUFS;
        return nullptr;
    }
    const int listed = WSCEnumProtocols(nullptr, records, &needed, &failure);
    if (listed == SOCKET_ERROR || failure != 0) {
        if (failure == 0)
            failure = WSAGetLastError();
        HeapFree(heap, 0, records);
        return nullptr;
    }
    *count = listed;
    return records;
}

void CheckLayeredProviders() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测LSP......\r\n");
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    // The check's own heap: a worker of a replaced run may still be listing in its own.
    HANDLE heap = HeapCreate(0, PROVIDER_HEAP_INITIAL_BYTES, 0);
    NoteCheckStarted({ROW_LSP});
    int count = 0;
    int error = 0;
    WSAPROTOCOL_INFOW* records = EnumerateProviders(heap, &count, &error);
    const bool readable = records != nullptr;
    bool allChecked = true;
    if (readable) {
        for (int i = 0; i < count; ++i)
            allChecked = ReportProvider(records[i]) && allChecked;
        HeapFree(heap, 0, records);
    } else {
        std::fputs("EnumerateProviders: Unable to enumerate Winsock catalog\n", stderr);
        WriteLog(0, ROW_LSP, L"lsp 检测失败 ：不能枚举\r\n");
        WriteLog(0, ROW_LSP, L"lsp 无法检测 ：Winsock目录无法读取(errcode:%d)\r\n", error);
    }
    if (heap)
        HeapDestroy(heap);
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"LSP检测完成\r\n\r\n");
    // An entry nobody could check is no pass: a provider could hide behind a path that
    // does not fit. A catalogue that cannot be read leaves the whole check undone.
    if (!readable)
        SetRowVerdict(ROW_LSP, L"无法检测", CAUSE_PROVIDER_CATALOGUE_UNREADABLE);
    else if (allChecked)
        SetRowVerdict(ROW_LSP, L"通过", CAUSE_NONE);
    else
        SetRowVerdict(ROW_LSP, L"提示", CAUSE_PROVIDERS_UNCHECKED);
    SetRowCell(ROW_LSP, CELL_DETAILS, L"详情");
}
