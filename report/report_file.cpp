// Report files. A file is written completely beside its final name and then moved there, so
// that a failure never leaves a report half written under a name the user or support reads.
#include "report/report_file.h"

#include "report/saved_report_names.h"
#include "results/result_sink.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

// Appended to the local application data folder; SHCreateDirectoryExW creates any missing level of
// it.
constexpr wchar_t REPORTS_FOLDER[] = L"\\Orvane\\Menduro\\Reports";
// Names tried for one second by MoveToFreeName and FreeReportName, copy 1 up to 1000.
constexpr unsigned MAX_COPIES = 1000; // of one second's report name
// The UTF-16 little-endian byte order mark, written before the report bytes.
constexpr uint8_t BYTE_ORDER_MARK[] = {0xFF, 0xFE};

// Reinterpreting the units holds because wchar_t is 16 bits on Windows, as char16_t is.
std::wstring ToWide(const std::u16string& text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

LogTime LocalTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// Goes only to the debugger output; the array's last element stays zero from its initializer, so a
// cut line is still terminated.
void SayWhy(const wchar_t* step, unsigned long error, const std::wstring& path) {
    wchar_t line[MAX_PATH + 128] = {};
    _snwprintf(line, MAX_PATH + 127, L"Report not saved: %s failed with error %lu: %s\r\n", step,
               error, path.c_str());
    OutputDebugStringW(line);
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t bytes) {
    while (bytes > 0) {
        // Pieces of at most 0x10000000 bytes keep each count within a DWORD; 600 MiB goes as 256,
        // 256 and 88 MiB.
        const DWORD piece = bytes > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, nullptr) || written != piece)
            return false;
        data += piece;
        bytes -= piece;
    }
    return true;
}

// A new file in `folder` holding the byte-order mark and the report, flushed to the disk.
unsigned long WriteTempReport(const std::wstring& folder, const uint8_t* report, size_t bytes,
                              std::wstring* temp) {
    wchar_t path[MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameW creates an empty file under a new name in the
    // destination folder, so the later move stays within that folder.
    if (!GetTempFileNameW(folder.c_str(), L"mdr", 0, path))
        return GetLastError();
    *temp = path;
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    unsigned long error = ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        if (!WriteAll(file, BYTE_ORDER_MARK, sizeof BYTE_ORDER_MARK) ||
            !WriteAll(file, report, bytes) || !FlushFileBuffers(file))
            error = GetLastError();
        CloseHandle(file);
    }
    // The failed file is removed, but *temp keeps its path for the caller's message.
    if (error != ERROR_SUCCESS)
        DeleteFileW(path);
    return error;
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // A path without a separator gives ".", the current folder; "C:\r\a.txt" gives "C:\r".
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Creates the reports folder if need be; empty when it cannot be had.
std::wstring ReportsFolder() {
    wchar_t local[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, TRUE)) {
        SayWhy(L"finding the local application data folder", GetLastError(), L"");
        return {};
    }
    const std::wstring folder = std::wstring(local) + REPORTS_FOLDER;
    const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // An existing folder is not a failure; any other result stops the save.
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS &&
        created != ERROR_FILE_EXISTS) {
        SayWhy(L"creating the reports folder", created, folder);
        return {};
    }
    return folder;
}

// Moves the written file to the first free report name; never replaces a file.
unsigned long MoveToFreeName(const std::wstring& temp, const std::wstring& folder,
                             std::wstring* path) {
    const LogTime now = LocalTimeNow();
    // All copies share one timestamp. Without MOVEFILE_REPLACE_EXISTING a taken name fails with an
    // exists error and the next copy is tried; any other error ends the search.
    for (unsigned copy = 1; copy <= MAX_COPIES; ++copy) {
        *path = folder + L"\\" + ToWide(SavedReportName(now, copy));
        if (MoveFileExW(temp.c_str(), path->c_str(), MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return error;
    }
    return ERROR_FILE_EXISTS;
}

std::vector<SavedReportFile> SavedReportFiles(const std::wstring& folder) {
    std::vector<SavedReportFile> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\menduro-report-*.txt").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        // Matching directories are skipped; the two halves of the last write time are joined into
        // one 64-bit value.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back({reinterpret_cast<const char16_t*>(found.cFileName),
                             (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                 found.ftLastWriteTime.dwLowDateTime});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Keeps the newest reports, the one just saved always among them.
void PruneSavedReports(const std::wstring& folder, const std::wstring& justSaved) {
    // With no backslash find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
    // string.
    const std::wstring justSavedName = justSaved.substr(justSaved.find_last_of(L'\\') + 1);
    for (const std::u16string& name :
         SavedReportsToDelete(SavedReportFiles(folder), SAVED_REPORTS_KEPT,
                              reinterpret_cast<const char16_t*>(justSavedName.c_str()))) {
        const std::wstring path = folder + L"\\" + ToWide(name);
        // A file that cannot be deleted is only reported; the others are still tried.
        if (!DeleteFileW(path.c_str()))
            SayWhy(L"deleting an old report", GetLastError(), path);
    }
}

// The path of the saved report, or empty when it could not be saved.
std::wstring SaveIntoReportsFolder(const uint8_t* report, size_t bytes) {
    const std::wstring folder = ReportsFolder();
    if (folder.empty())
        return {};
    std::wstring temp, path;
    unsigned long error = WriteTempReport(folder, report, bytes, &temp);
    if (error != ERROR_SUCCESS) {
        SayWhy(L"writing the report", error, temp.empty() ? folder : temp);
        return {};
    }
    error = MoveToFreeName(temp, folder, &path);
    if (error != ERROR_SUCCESS) {
        // The written file is removed so that nothing stays under its temporary name.
        DeleteFileW(temp.c_str());
        SayWhy(L"naming the report", error, path);
        return {};
    }
    // Pruning runs only after a successful save and is given the new path so that it is kept.
    PruneSavedReports(folder, path);
    return path;
}

} // namespace

std::wstring FreeReportName(const std::wstring& folder) {
    const LogTime now = LocalTimeNow();
    std::wstring name;
    for (unsigned copy = 1; copy <= MAX_COPIES; ++copy) {
        name = ToWide(SavedReportName(now, copy));
        // A name counts as free when its attributes cannot be read, for whatever reason.
        if (GetFileAttributesW((folder + L"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    return name;
}

unsigned long WriteReportFile(const std::wstring& path, const uint8_t* report, size_t bytes) {
    std::wstring temp;
    // The temporary file goes in the target's folder, so the move below stays within one folder.
    unsigned long error = WriteTempReport(FolderOf(path), report, bytes, &temp);
    if (error != ERROR_SUCCESS)
        return error;
    // Unlike MoveToFreeName, this replaces a file already at the chosen path.
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ERROR_SUCCESS;
    error = GetLastError();
    // On failure the temporary file is deleted and the move's error returned.
    DeleteFileW(temp.c_str());
    return error;
}

std::wstring KeepFailedReport(const uint8_t* report, size_t bytes) {
    const std::wstring path = SaveIntoReportsFolder(report, bytes);
    if (path.empty())
        WriteLog(LOG_STAMP, ROW_NONE, L"发送检测日志失败 - 报告未能保存\r\n");
    else
        WriteLog(LOG_STAMP, ROW_NONE, L"发送检测日志失败 - 报告已保存到 %s\r\n",
                 EscapeControlChars(path).c_str());
    return path;
}
