// The one sink for log lines: formats, stamps and masks a line, shows it in the status bar
// and the log pane, copies it to the debugger, keeps row-tagged lines for the report and,
// when asked, sends the report.
#pragma once

#include "run/log_rows.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True once an upload of the report succeeded; never cleared.
extern bool ReportSent;

// Writes one line. `format` follows the Windows C run-time's wide printf rules (%s takes a
// wide string) and carries its own "\r\n".
void WriteLog(unsigned flags, int row, const wchar_t* format, ...);

// The report as it stands: the stored lines and the feedback fields, as UTF-16LE bytes in a
// block from the process heap that the caller frees. Null when memory runs out.
uint8_t* AssembleCurrentReport(size_t* bytes);

// Appends text to the log pane at the caret, unless the user has selected text there.
// Window thread only.
void AppendToLogView(const std::wstring& text);

// WM_LOG_PENDING: shows the lines written since the last time, in the order they came.
void ShowPendingLogLines();

// The lines stored for one row, in report order.
std::vector<std::wstring> StoredLinesOfRow(int row);

// Forgets the stored lines, their byte count and the lines still waiting for the pane (start
// of a check run, which clears the pane).
void ResetReportLines();
