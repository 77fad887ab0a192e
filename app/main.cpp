// Entry point: prepares the process-wide state, creates the main window, starts the first
// check run and runs the message loop.
#include <winsock2.h>
#include <windows.h>
#include <shlwapi.h>

#include "app/ids.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/shell_state.h"
#include "app/window_proc.h"
#include "net/frame_codec.h"
#include "run/check_run.h"
#include "run/log_sink.h"

namespace {

constexpr int RESOURCE_TEXT_CHARS = 100;

std::wstring LoadResourceText(HINSTANCE instance, UINT id) {
    wchar_t text[RESOURCE_TEXT_CHARS] = {};
    LoadStringW(instance, id, text, RESOURCE_TEXT_CHARS);
    return text;
}

void RegisterMainClass(HINSTANCE instance, const std::wstring& className) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_MENDURO));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDC_MENDURO);
    windowClass.lpszClassName = className.c_str();
    RegisterClassExW(&windowClass);
}

std::wstring ModuleDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    PathRemoveFileSpecW(path);
    return path;
}

void FillDomainList() {
    for (int i = 0; i < DOMAIN_COUNT; ++i)
        DomainList.push_back(ReadNarrowSetting(DomainSettingName(i)));
}

// Under the dialog manager the rich edit pane would answer Esc as a dialog's edit does, by
// closing the window (which uploads the report); in the pane, Esc goes back to the whole log.
bool IsEscapeInLogView(const MSG& message) {
    return message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && message.hwnd == LogView;
}

// Accelerators are translated for the window the message is addressed to, so they act only
// while the main window itself has the focus. The dialog manager then gives the keyboard its
// usual meaning: Tab walks the fields and the button, Enter presses the button (the window
// names it as its default), and Esc, which it turns into IDCANCEL, does nothing.
WPARAM RunMessageLoop(HACCEL accelerators) {
    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (TranslateAcceleratorW(message.hwnd, accelerators, &message))
            continue;
        if (IsEscapeInLogView(message)) {
            ShowWholeLog();
            continue;
        }
        if (IsDialogMessageW(MainWindow, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.wParam;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 0), &winsock);
    PrepareFraming();
    HMODULE richEdit = LoadLibraryW(L"Riched20.dll");
    const std::wstring title = LoadResourceText(instance, IDS_APP_TITLE);
    const std::wstring className = LoadResourceText(instance, IDC_MENDURO);
    RegisterMainClass(instance, className);
    // A start-up that shows no window checked nothing: whoever started it is told so.
    if (!CreateMainWindow(instance, showCommand, className, title))
        return 1;
    ToolDir = ModuleDirectory();
    FillDomainList();
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_MENDURO));
    StartCheckRun();
    const WPARAM exitCode = RunMessageLoop(accelerators);
    if (richEdit)
        FreeLibrary(richEdit);
    WSACleanup();
    // A worker that outlived its stop may still be running: it ends with the process here,
    // before the process-wide state it could touch is destroyed.
    ExitProcess(static_cast<UINT>(exitCode));
}
