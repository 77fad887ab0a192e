// The keys the main window gives a meaning of its own, before accelerators and the dialog
// manager see them.
#pragma once

#include <windows.h>

// The window whose accelerators a key message is translated for: the main window's wherever
// the focus is inside it, so that F5 and Ctrl+S work from every control.
HWND AcceleratorWindow(HWND target);

// True when the key was handled here: Esc anywhere in the window goes back from a row's lines
// to the whole log (and never closes the window); Enter in the QQ field moves on to the
// problem field; Tab leaves the log pane, which would keep it.
bool HandleWindowKey(const MSG& message);

// WM_ACTIVATE: a window that loses the activation remembers which of its controls had the
// keyboard focus.
void RememberFocus(WPARAM activation);

// WM_SETFOCUS of the main window: the focus goes on to that control, at first to the list,
// the first control in reading order.
void RestoreFocus();
