// The main window procedure: dispatch of commands, timers and notifications.
#pragma once

#include "run/check_run.h"

#include <windows.h>

// Set when the window is closed during a run.
extern bool CloseRequested;

// At the end of a run during which the window was closed, sends the run's report and closes.
void OnRunEventForWindow(RunEvent event);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
