// Reads the Windows version. Any version passes; a version that cannot be read leaves the
// check undone.
#include "system/os_version_check.h"

#include "results/result_sink.h"
#include "results/run_number.h"

#include <windows.h>

#include <cstdio>

std::atomic<unsigned> OsMajorVersion;

void CheckOsVersion() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测系统版本\r\n");
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    NoteCheckStarted({ROW_OS});
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version)) {
        // The run is checked just before the store, so a worker whose run has been replaced leaves
        // the value alone.
        if (RunIsCurrent())
            OsMajorVersion = version.dwMajorVersion;
        wchar_t text[64];
        _snwprintf(text, 63, L"%d.%d", static_cast<int>(version.dwMajorVersion),
                   static_cast<int>(version.dwMinorVersion));
        text[63] = L'\0';
        WriteLog(0, ROW_OS, L"系统版本:%s\r\n", text);
        SetRowVerdict(ROW_OS, L"通过", CAUSE_NONE);
        // The details cell shows the version text instead of "详情".
        SetRowCell(ROW_OS, CELL_DETAILS, text);
    } else {
        // The error code is read first, before the WriteLog calls can change it.
        const unsigned error = GetLastError();
        WriteLog(0, ROW_OS, L"系统版本检测失败\r\n");
        WriteLog(0, ROW_OS, L"系统版本无法读取(errorcode=%u)\r\n", error);
        SetRowVerdict(ROW_OS, L"无法检测", CAUSE_OS_VERSION_UNREADABLE);
        SetRowCell(ROW_OS, CELL_DETAILS, L"详情");
    }
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"完成检测系统版本\r\n\r\n");
}
