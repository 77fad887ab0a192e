// The window's side of the log: the status bar shows the latest stamped line, the log pane
// the run's lines (or one row's), appended in batches by the window thread.
#pragma once

#include <windows.h>

#include <string>

// The presenter's line hook: the status bar takes a stamped line at once; the pane is told
// once per batch (WM_LOG_PENDING). Any thread.
void ShowLogLine(unsigned flags, int row, const std::wstring& shown);

// WM_LOG_PENDING: shows the lines written since the last time, in the order they came, at
// the end of the pane, keeping the user's caret or selection and following the end only
// when the pane showed it. A long backlog is shown a step at a time.
void ShowPendingLogLines();

// Shows only this row's lines, as they were shown and in the order they were written, under
// a link back to the whole log and the row's cause and next step, in a pane laid over the whole
// log's; later lines of the row join them. A row without lines leaves the pane as it is. Window
// thread only.
void ShowRowInLogView(int row);

// The head of a row's pane follows the row's verdict: its cause and next step. Window thread.
void RefreshRowHead(int row);

// The status bar says what the run found, over any line another thread left for it. Window
// thread.
void ShowRunHeadline(const std::wstring& headline);

// The pane shows the whole log of the run again (WM_SHOW_WHOLE_LOG). Window thread only.
void ShowWholeLog();

// True for the whole log's pane and a row's pane laid over it.
bool IsLogPane(HWND window);

// Places the log's panes (WM_SIZE).
void PlaceLogPanes(int x, int y, int width, int height);

// A new, empty pane for a new run, which it shows whole. Window thread.
void ResetLogView();
