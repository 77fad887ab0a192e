// The main window and its controls: creation, layout and the process-wide handles.
#pragma once

#include <windows.h>

#include <string>

extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern HWND ResultList;
extern HWND LogView;
extern HWND StatusBar;
extern HWND ReportButton;
extern HWND QqLabel;
extern HWND ProblemLabel;
extern HWND QqEdit;
extern HWND ProblemEdit;
extern HWND CloseNotice; // the line under the button that says closing sends the report

// The captions of the two feedback fields and the line under the button.
constexpr wchar_t QQ_CAPTION[] = L"请输入您的QQ：";
constexpr wchar_t PROBLEM_CAPTION[] = L"请输入您遇到的问题：";
constexpr wchar_t CLOSE_NOTICE[] = L"关闭窗口时将自动发送检测日志";

// Creates the window and every control, fills the result list and shows them.
// False when a window or control could not be created.
bool CreateMainWindow(HINSTANCE instance, int showCommand, const std::wstring& className,
                      const std::wstring& title);

// From now on the window shows what the checks write: lines in the status bar and the pane,
// cells in the list; a line that asks for it sends the report.
void PresentResultsInWindow();

// Places the controls for the current client size (WM_SIZE).
void LayoutMainWindow();

// WM_GETMINMAXINFO: the smallest window in which every control keeps its place.
void SetMinimumTrackSize(MINMAXINFO* limits);

// Shows the line under the button while closing the window would send a report: after a run
// has ended, until the report with the current feedback has reached the server, and during a
// later run (whose end sends it). Window thread.
void RefreshCloseNotice();

// A length of the layout, given in pixels at 96 DPI, on this screen.
int ScaleToDpi(int pixels);

// A new log pane: a rich edit child of the main window with the log's style, font and link
// notifications, hidden and not yet placed. Null when it could not be created.
HWND CreateLogPane();
