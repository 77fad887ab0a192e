// The modal About box (dialog resource IDD_ABOUTBOX).
#include "app/about_box.h"

#include "app/ids.h"
#include "app/main_window.h"

namespace {

INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    // Returning TRUE lets the dialog manager give focus to the first control.
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: {
        const int command = LOWORD(wParam);
        if (command != IDOK && command != IDCANCEL)
            return FALSE;
        // OK and Cancel (Esc or the close box) both end the dialog, and the command id becomes the
        // result of DialogBoxParamW.
        EndDialog(dialog, command);
        return TRUE;
    }
    default: return FALSE;
    }
}

} // namespace

void ShowAboutBox() {
    // Returns only once EndDialog runs, and MainWindow stays disabled while the box is open.
    DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(IDD_ABOUTBOX), MainWindow, AboutBoxProc, 0);
}
