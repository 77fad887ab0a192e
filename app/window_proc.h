// The main window procedure: dispatch of commands, timers and notifications.
#pragma once

#include "run/check_run.h"

#include <windows.h>

// Set when the window is closed during a run.
extern bool CloseRequested;

// Shows or hides the line that says closing sends the report; at the end of a run during
// which the window was closed, sends the run's report and closes.
void OnRunEventForWindow(RunEvent event);

// An upload has ended: the line that says closing sends the report goes once it was sent.
void OnUploadSettledForWindow(bool sent);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
