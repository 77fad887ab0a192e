// Collects a /json run's results (the list gives each row's name and importance), writes them
// beside the chosen file and moves them over it, so that a reader never sees half a file, and
// ends the program.
#include "app/json_run.h"

#include "app/main_window.h"
#include "app/result_list.h"
#include "base/whole_file.h"
#include "report/report_sending.h"
#include "results/result_sink.h"
#include "results/run_results.h"
#include "run/command_line.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

namespace {

constexpr wchar_t NEW_SUFFIX[] = L".new";

bool Active;
bool Upload;
bool AwaitingUpload;
std::wstring TargetFile;
std::string Started;
int ExitCode = EXIT_NOT_RUN;

std::u16string ToU16(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::string LocalTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    else if (kind == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    return FormatIsoLocalTime(
        {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond},
        kind == TIME_ZONE_ID_INVALID ? 0 : -bias);
}

std::string FileVersion() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(path, 0, size, &block[0]) ||
        !VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return "";
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u",
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}

std::vector<RowResult> CollectRows() {
    std::vector<RowResult> rows;
    for (int row = ROW_VERSION; row <= ROW_SECURITY; ++row)
        rows.push_back({ItemOfRow(row), ToU16(RowCellText(row, CELL_NAME)),
                        ToU16(RowCellText(row, CELL_IMPORTANCE)), ToU16(RowCell(row, CELL_RESULT)),
                        ToU16(RowCell(row, CELL_REPAIR)), SplitLogLines(ToU16(ShownLogOfRow(row))),
                        RowCauseOf(row), RowDurationMs(row)});
    return rows;
}

// Written beside the file and moved over it; a failed write leaves no partial file behind.
bool WriteBesideAndMove(const std::wstring& path, const std::string& text) {
    const std::wstring fresh = path + NEW_SUFFIX;
    if (WriteWholeFile(fresh, text) &&
        MoveFileExW(fresh.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(fresh.c_str());
    return false;
}

// Both steps of the final write, tried before anything is checked or sent: a new file beside
// FILE (gone again when closed), and FILE itself opened for writing, unchanged, where it exists.
unsigned long ProveWritable(const std::wstring& path) {
    const std::wstring fresh = path + NEW_SUFFIX;
    HANDLE probe = CreateFileW(fresh.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD error = GetLastError();
    // One left over from a run that ended before its move is written over by the next.
    if (probe == INVALID_HANDLE_VALUE &&
        (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
        probe = CreateFileW(fresh.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
    }
    if (probe == INVALID_HANDLE_VALUE)
        return error;
    CloseHandle(probe);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    HANDLE existing = CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(existing);
    return ERROR_SUCCESS;
}

// Why the file cannot be written, in the words the starter reads.
std::wstring WhyNotWritable(const std::wstring& full, unsigned long error) {
    switch (error) {
    case ERROR_PATH_NOT_FOUND: {
        wchar_t folder[MAX_PATH];
        lstrcpynW(folder, full.c_str(), MAX_PATH);
        PathRemoveFileSpecW(folder);
        return std::wstring(L"文件夹 ") + folder + L" 不存在";
    }
    case ERROR_DIRECTORY: return L"这是一个文件夹";
    case ERROR_FILENAME_EXCED_RANGE: return L"路径过长";
    case ERROR_ACCESS_DENIED: return L"没有写入权限";
    case ERROR_SHARING_VIOLATION: return L"文件正被其他程序使用";
    default: return L"错误码 " + std::to_wstring(error);
    }
}

// The line that tells the starter which file the run could not write and why: FILE named by
// its full path when it has one.
std::wstring JsonFileReason(const std::wstring& file, unsigned long error) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(file.c_str(), MAX_PATH, full, nullptr);
    const std::wstring named = length > 0 && length < MAX_PATH ? full : file;
    return L"无法写入结果文件 " + named + L"：" + WhyNotWritable(named, error);
}

void FinishJsonRun() {
    Active = false;
    RunResults results;
    results.version = FileVersion();
    results.started = Started;
    results.headline = ToU16(RunHeadlineText());
    results.rows = CollectRows();
    results.log = SplitLogLines(ToU16(WholeShownLog()));
    results.finished = LocalTimeNow();
    if (Upload)
        results.upload = ReportUpload{LastUploadOutcome().sent, ToU16(LastUploadOutcome().savedTo)};
    const int code = RunExitCode(results.rows);
    ExitCode = WriteBesideAndMove(TargetFile, RunResultsJson(results, code)) ? code : EXIT_NOT_RUN;
    DestroyWindow(MainWindow);
}

} // namespace

unsigned long CheckJsonFile(const std::wstring& file, std::wstring* fullPath) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(file.c_str(), MAX_PATH, full, nullptr);
    // The results are written beside the file first: that name must fit as well.
    if (length == 0 || length + std::size(NEW_SUFFIX) - 1 >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, full, MAX_PATH);
    PathRemoveFileSpecW(folder);
    const DWORD folderAttributes = GetFileAttributesW(folder);
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_PATH_NOT_FOUND;
    const DWORD fileAttributes = GetFileAttributesW(full);
    if (fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    *fullPath = full;
    return ProveWritable(full);
}

bool PrepareJsonRun(const std::wstring& file, bool upload, std::wstring* reason) {
    std::wstring full;
    const unsigned long error = CheckJsonFile(file, &full);
    if (error != ERROR_SUCCESS) {
        *reason = JsonFileReason(file, error);
        return false;
    }
    Active = true;
    Upload = upload;
    TargetFile = full;
    Started = LocalTimeNow();
    return true;
}

void OnRunEventForJson(RunEvent event) {
    if (event != RunEvent::Ended || !Active || AwaitingUpload)
        return;
    if (Upload) {
        WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, L"开始发送检测日志及反馈\r\n");
        AwaitingUpload = UploadInFlight();
        if (AwaitingUpload)
            return;
    }
    FinishJsonRun();
}

void OnUploadSettledForJson(bool) {
    if (!Active || !AwaitingUpload)
        return;
    AwaitingUpload = false;
    FinishJsonRun();
}

int JsonRunExitCode() {
    return ExitCode;
}
