// Report files: the report of a failed upload kept in the user's reports folder, and the
// file the "保存报告" command writes. Both hold a UTF-16LE byte-order mark followed by exactly
// the report bytes the upload sends, so that Notepad opens them right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A report file name for the local time now: menduro-report-YYYYMMDD-HHMMSS.txt, with the
// first copy number (1: none, then -2, -3...) for which `folder` holds no file yet.
std::wstring FreeReportName(const std::wstring& folder);

// Writes the report to a new file beside `path` and moves it over `path`, replacing a file
// there. 0 on success, else the Windows error code; nothing is left beside `path` on failure.
unsigned long WriteReportFile(const std::wstring& path, const uint8_t* report, size_t bytes);

// A failed upload: saves the report under the local application data folder
// (Orvane\Menduro\Reports), keeps the newest SAVED_REPORTS_KEPT there and writes the failure
// line with the file's path, or the line that it could not be saved (the debugger output
// says why). Gives the file's full path, empty when it was not saved. Any thread.
std::wstring KeepFailedReport(const uint8_t* report, size_t bytes);
