// Ids shared by the resource script and the code: resources, commands, controls, private
// window messages and the main window's timers. Plain macros, so windres can read them too.
#pragma once

// Resources
#define IDS_APP_TITLE 103 // string: window title
#define IDD_ABOUTBOX 103  // dialog: About box
#define IDI_MENDURO 107   // icon
#define IDC_MENDURO 109   // string: window class name; menu; accelerator table
#define IDC_ABOUT_LINE2 1001
#define IDC_ABOUT_ICON 1002
#define IDC_ABOUT_LINE1 1003

// Commands
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDC_REPORT 12000
#define IDM_DECRYPT 32776
#define IDM_ENCRYPT 32777
#define IDM_RECHECK 32778
#define IDM_SAVE_REPORT 32779

// Private messages of the main window
// (WM_SOCKET_EVENT goes to the window of the thread that receives the server replies)
#define WM_SOCKET_EVENT 2023    // a server request's socket has news (WSAAsyncSelect layout)
#define WM_DOWNLOAD_STATUS 2024 // the server list download reports a status in wParam:
#define DOWNLOAD_TIMED_OUT 2
#define DOWNLOAD_OUT_OF_MEMORY 3
#define DOWNLOAD_FAILED 4
#define WM_LOG_PENDING 2025     // log lines of another thread wait for the pane
#define WM_UPLOAD_DONE 2026     // the report upload ended: wParam sent, lParam its serial
#define WM_SHOW_WHOLE_LOG 2027  // the log pane goes back from a row's lines to the whole log
#define WM_REPLIES_PENDING 2028 // what the server requests' sockets received waits for the window
#define WM_CELLS_PENDING 2029   // result cells set by another thread wait for the list

// Timers of the main window; per-request timers use address + port as their id
#define TIMER_FINISH 10 // 1000 ms finish poll of the server tests
#define TIMER_DNS 30    // 5000 ms name resolution time-out
