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

// Appends text at the end of the log pane, keeping the user's caret or selection, and
// follows the end only when the pane showed it. Window thread only.
void AppendToLogView(const std::wstring& text);

// WM_LOG_PENDING: shows the lines written since the last time, in the order they came.
void ShowPendingLogLines();

// The pane shows only this row's lines, as it showed them and in the order they were
// written, under a link back to the whole log; later lines of the row join them. A row
// without lines leaves the pane as it is. Window thread only.
void ShowRowInLogView(int row);

// The pane shows the whole log of the run again (WM_SHOW_WHOLE_LOG). Window thread only.
void ShowWholeLog();

// The run's log as the pane shows it when it shows the whole log, and the lines of one row
// as its "详情" shows them. Window thread only; lines still queued are not included.
std::wstring WholeShownLog();
std::wstring ShownLogOfRow(int row);

// The lines stored for one row, in report order.
std::vector<std::wstring> StoredLinesOfRow(int row);

// Forgets the stored lines, their byte count, the lines still waiting for the pane and the
// run's log as the pane showed it (start of a check run, which clears the pane and shows
// the whole log again). Window thread.
void ResetReportLines();
