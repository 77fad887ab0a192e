// The disk space check: free space of every fixed drive, and a warning on the cache directory
// row when a player cache directory lies on a drive with less than 1 GiB free.
#include "system/disk_space_check.h"

#include "install/installation_check.h"
#include "results/result_sink.h"
#include "system/disk_line.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD DRIVE_LIST_CHARS = 4096;
constexpr int GENERATION_V1 = 1;
constexpr int GENERATION_V2 = 2;

std::u16string ToU16(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// A drive whose counts cannot be read counts as having nothing free.
uint64_t FreeBytesOf(const wchar_t* root) {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters);
    return static_cast<uint64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
}

void WarnIfCacheOnDrive(const wchar_t* root, int generation, const wchar_t* format) {
    const std::wstring cachePath = PlayerCachePath(generation);
    if (!CacheOnDrive(ToU16(root), ToU16(cachePath.c_str())))
        return;
    SetRowVerdict(ROW_CACHE_DIR, L"警示", CAUSE_CACHE_DISK_LOW);
    WriteLog(0, ROW_CACHE_DIR, format, EscapeControlChars(cachePath).c_str());
}

void ReportDrive(const wchar_t* root) {
    if (GetDriveTypeW(root) != DRIVE_FIXED)
        return;
    const uint64_t freeBytes = FreeBytesOf(root);
    const std::u16string line = FormatDiskLine(ToU16(root), freeBytes);
    WriteLog(0, ROW_DISK, L"%s\r\n", reinterpret_cast<const wchar_t*>(line.c_str()));
    if (!IsLowDiskSpace(freeBytes))
        return;
    WarnIfCacheOnDrive(root, GENERATION_V2, L"V2.0 缓存路径: %s 所在磁盘空闲空间小于1G\r\n");
    WarnIfCacheOnDrive(root, GENERATION_V1, L"V1.0 缓存路径: %s 所在磁盘空闲空间小于1G\r\n");
}

} // namespace

void CheckDiskSpace() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测磁盘空间......\r\n");
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    NoteCheckStarted({ROW_DISK});
    // One character beyond the length passed, so that the list stays terminated whatever
    // the system counts the length as.
    wchar_t drives[DRIVE_LIST_CHARS + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(DRIVE_LIST_CHARS, drives);
    if (length == 0 || length >= DRIVE_LIST_CHARS) {
        const unsigned error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        WriteLog(3, ROW_DISK, L"\r\n磁盘空间检测失败\r\n");
        WriteLog(3, ROW_DISK, L"磁盘列表无法读取(errorcode=%u)\r\n", error);
        SetRowVerdict(ROW_DISK, L"无法检测", CAUSE_DRIVES_UNREADABLE);
        SetRowCell(ROW_DISK, CELL_DETAILS, L"详情");
        WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
        WriteLog(LOG_STAMP, ROW_NONE, L"\r\n磁盘空间检测完成\r\n\r\n");
        return;
    }
    for (const wchar_t* root = drives; *root; root += wcslen(root) + 1)
        ReportDrive(root);
    SetRowVerdict(ROW_DISK, L"通过", CAUSE_NONE);
    SetRowCell(ROW_DISK, CELL_DETAILS, L"详情");
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"磁盘空间检测完成\r\n\r\n");
}
