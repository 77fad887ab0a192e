// Helpers for Windows-side tests that drive the real main window code on the test's thread.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "app/window_proc.h"

#include <string>

// The rich edit and common control classes, and a window class driven by the program's own
// window procedure (the real handlers of the messages under test).
inline void RegisterMainWindowClass(const wchar_t* className) {
    LoadLibraryW(L"Riched20.dll");
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
}

inline std::wstring TextOf(HWND control) {
    std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(GetWindowTextW(control, &text[0], static_cast<int>(text.size())));
    return text;
}

// Handles every message already waiting for this thread. A quit message is dropped: the
// window under test may be destroyed while the test goes on.
inline void PumpWaiting() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT)
            DispatchMessageW(&message);
}

// Handles this thread's messages until `done` holds, for at most five seconds.
template <typename Condition> bool PumpUntil(Condition done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 5000)
            return false;
        PumpWaiting();
        Sleep(1);
    }
    return true;
}
