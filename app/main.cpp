// Entry point: reads the switches, prepares the process-wide state, creates the main window
// (hidden in a /json run), starts the first check run and runs the message loop.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "app/ids.h"
#include "app/json_run.h"
#include "app/main_window.h"
#include "app/window_keys.h"
#include "app/window_proc.h"
#include "base/settings.h"
#include "base/shell_state.h"
#include "net/frame_codec.h"
#include "report/report_sending.h"
#include "results/run_results.h"
#include "run/check_run.h"
#include "run/command_line.h"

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

// The main window's own keys come first; accelerators then act wherever the focus is in the
// window (F5, Ctrl+S, Alt+?). The dialog manager gives the rest of the keyboard its usual
// meaning: Tab walks the list, the log pane, the fields and the button, and Enter in the
// problem field presses the button (the window names it as its default).
WPARAM RunMessageLoop(HACCEL accelerators) {
    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (HandleWindowKey(message))
            continue;
        if (TranslateAcceleratorW(AcceleratorWindow(message.hwnd), accelerators, &message))
            continue;
        if (IsDialogMessageW(MainWindow, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.wParam;
}

// The report commands, a /json run and the window follow the runs, told in this order: a run's
// end enables the commands before a /json run sends its report or the window closes.
void FollowRuns(bool json) {
    ListenToRuns(OnRunEventForReport);
    if (json) {
        ListenToRuns(OnRunEventForJson);
        ListenToUploads(OnUploadSettledForJson);
    }
    ListenToRuns(OnRunEventForWindow);
    ListenToUploads(OnUploadSettledForWindow);
}

// The switches after the program's name. Without any, shell32 is not loaded at start-up.
LaunchOptions ReadLaunchOptions() {
    const wchar_t* line = GetCommandLineW();
    if (!CommandLineHasArguments(reinterpret_cast<const char16_t*>(line)))
        return {};
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line, &count);
    if (!words) {
        LaunchOptions unreadable;
        unreadable.mode = LaunchMode::UsageError;
        return unreadable;
    }
    std::vector<std::u16string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(reinterpret_cast<const char16_t*>(words[i]));
    LocalFree(words);
    return ParseLaunchSwitches(arguments);
}

void WriteToHandle(HANDLE out, const std::u16string& text) {
    const std::string bytes = Utf8OfText(text);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Text for the starter goes where it reads: its redirected output or its console; without
// either, a message box when `boxWithoutConsole` asks for one, else the debugger output. A
// script's mistake never waits on a dialog.
void TellStarter(const std::wstring& text, bool boxWithoutConsole, const std::wstring& title) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = out && out != INVALID_HANDLE_VALUE ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        WriteToHandle(out,
                      std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size()));
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            WriteConsoleW(console, text.c_str(), static_cast<DWORD>(text.size()), &written,
                          nullptr);
            CloseHandle(console);
        }
        FreeConsole();
        return;
    }
    if (boxWithoutConsole)
        MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
    else
        OutputDebugStringW(text.c_str());
}

// The usage text: asked for with /?, it may come as a message box.
void ShowUsage(bool boxWithoutConsole, const std::wstring& title) {
    TellStarter(reinterpret_cast<const wchar_t*>(USAGE_TEXT), boxWithoutConsole, title);
}

// A /json run that cannot write its file: the starter learns which file and why.
bool PrepareJsonRunOrSayWhy(const LaunchOptions& options) {
    std::wstring reason;
    if (PrepareJsonRun(reinterpret_cast<const wchar_t*>(options.jsonFile.c_str()), options.upload,
                       &reason))
        return true;
    TellStarter(reason + L"\r\n", false, std::wstring());
    return false;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const LaunchOptions options = ReadLaunchOptions();
    if (options.mode == LaunchMode::Usage || options.mode == LaunchMode::UsageError) {
        ShowUsage(options.mode == LaunchMode::Usage, LoadResourceText(instance, IDS_APP_TITLE));
        return options.mode == LaunchMode::Usage ? 0 : EXIT_NOT_RUN;
    }
    const bool json = options.mode == LaunchMode::Json;
    if (json && !PrepareJsonRunOrSayWhy(options))
        return EXIT_NOT_RUN;
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 0), &winsock);
    PrepareFraming();
    HMODULE richEdit = LoadLibraryW(L"Riched20.dll");
    const std::wstring title = LoadResourceText(instance, IDS_APP_TITLE);
    const std::wstring className = LoadResourceText(instance, IDC_MENDURO);
    RegisterMainClass(instance, className);
    // A start-up that shows no window checked nothing: whoever started it is told so.
    if (!CreateMainWindow(instance, json ? SW_HIDE : showCommand, className, title))
        return json ? EXIT_NOT_RUN : 1;
    PresentResultsInWindow();
    FollowRuns(json);
    ToolDir = ModuleDirectory();
    FillDomainList();
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_MENDURO));
    StartCheckRun();
    const WPARAM windowExitCode = RunMessageLoop(accelerators);
    const WPARAM exitCode = json ? JsonRunExitCode() : windowExitCode;
    if (richEdit)
        FreeLibrary(richEdit);
    WSACleanup();
    // A worker that outlived its stop may still be running: it ends with the process here,
    // before the process-wide state it could touch is destroyed.
    ExitProcess(static_cast<UINT>(exitCode));
}
