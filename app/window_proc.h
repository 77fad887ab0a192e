// The main window procedure: dispatch of commands, timers and notifications.
#pragma once

#include <windows.h>

// Set when the window is closed during a run.
extern bool CloseRequested;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
