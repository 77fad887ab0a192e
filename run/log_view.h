// The window's side of the log: the status bar shows the latest stamped line, the log pane
// the run's lines (or one row's), appended in batches by the window thread.
#pragma once

#include <string>

// The presenter's line hook: the status bar takes a stamped line at once; the pane is told
// once per batch (WM_LOG_PENDING). Any thread.
void ShowLogLine(unsigned flags, int row, const std::wstring& shown);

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

// Empties the pane for a new run, which it shows whole. Window thread.
void ResetLogView();
