// Keys of the main window: accelerators from every control, Esc back to the whole log, Enter
// from the QQ field to the problem field (Enter there, or on the button, sends the report),
// Tab out of the log pane.
#include "app/window_keys.h"

#include "app/main_window.h"
#include "run/log_view.h"

namespace {

HWND FocusToRestore;

bool IsInMainWindow(HWND window) {
    return MainWindow && (window == MainWindow || IsChild(MainWindow, window));
}

// A read-only log pane (the whole log's or a row's), a multi-line rich edit, keeps Tab from the
// dialog manager: Tab and Shift+Tab leave it here, to the next or previous control as the dialog
// manager would (an edit it enters has its text selected).
void TabOutOfLogPane(HWND pane) {
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    HWND next = GetNextDlgTabItem(MainWindow, pane, backwards);
    if (!next)
        return;
    SetFocus(next);
    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(next, EM_SETSEL, 0, -1);
}

// The caret goes to the end of what the field already holds, which typing then extends.
void MoveToProblemField() {
    SetFocus(ProblemEdit);
    const int end = GetWindowTextLengthW(ProblemEdit);
    SendMessageW(ProblemEdit, EM_SETSEL, end, end);
}

} // namespace

HWND AcceleratorWindow(HWND target) {
    return IsInMainWindow(target) ? MainWindow : target;
}

// Under the dialog manager the rich edit pane would answer Esc as a dialog's edit does, by
// closing the window (which sends the report): Esc is taken here, before any control sees it.
bool HandleWindowKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || !IsInMainWindow(message.hwnd))
        return false;
    if (message.wParam == VK_ESCAPE) {
        ShowWholeLog();
        return true;
    }
    if (message.wParam == VK_RETURN && message.hwnd == QqEdit) {
        MoveToProblemField();
        return true;
    }
    if (message.wParam == VK_TAB && IsLogPane(message.hwnd)) {
        TabOutOfLogPane(message.hwnd);
        return true;
    }
    return false;
}

void RememberFocus(WPARAM activation) {
    HWND focus = GetFocus();
    if (LOWORD(activation) == WA_INACTIVE && focus && IsChild(MainWindow, focus))
        FocusToRestore = focus;
}

void RestoreFocus() {
    SetFocus(FocusToRestore && IsWindow(FocusToRestore) ? FocusToRestore : ResultList);
}
