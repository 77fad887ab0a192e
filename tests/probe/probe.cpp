// Times a window program from outside, for the benchmark and the end-to-end tests.
//   menduro_probe latency CLASS
//       Every 50 ms sends WM_NULL to the top-level window of CLASS and prints one line
//       "MS_SINCE_START ANSWER_MS" per answer (ANSWER_MS -1 while there is no such window or
//       it is hidden: a window still being built, or one hidden to end, keeps no user waiting;
//       the start-up figure counts its building). Runs until it is ended.
//   menduro_probe paint CLASS
//       Every 100 ms invalidates the list view of the top-level window of CLASS from outside
//       and prints one line "MS_SINCE_START PAINT_MS": how long the window took to paint it
//       again (PAINT_MS -1 while there is no such window or it is hidden). A window answers
//       sent messages even while posted ones starve its painting: this sees what the user
//       sees. Runs until it is ended.
//   menduro_probe switch CLASS MESSAGE WPARAM [X Y]
//       Posts MESSAGE with WPARAM to the top-level window of CLASS, or, given X Y (a point of
//       its client area), clicks its list there, and prints the milliseconds until a log pane
//       other than the one shown before is shown and painted (-1 when none is within 60 s):
//       what a view switch or a re-check costs the user.
//   menduro_probe start EXE CLASS shown|evaluated
//       Starts EXE and prints "SHOWN_MS REACHED_MS": the milliseconds until its window of
//       CLASS is visible with its list filled and nothing left to paint (shown), and until
//       the window's button is enabled (evaluated; for shown the same figure). Then waits
//       for a line on its input, so that the caller can read what the program used, and
//       ends the program. Prints "-1 -1" when that takes over 60 s.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD SAMPLE_PERIOD_MS = 50;
constexpr DWORD PAINT_PERIOD_MS = 100;
constexpr double PAINT_LIMIT_MS = 60000;
constexpr double SWITCH_LIMIT_MS = 60000;
constexpr UINT ANSWER_LIMIT_MS = 60000;
constexpr double START_LIMIT_MS = 60000;

double NowMs() {
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int MeasureAnswers(const wchar_t* className) {
    const double start = NowMs();
    for (;;) {
        HWND window = FindWindowW(className, nullptr);
        double answerMs = -1;
        if (window && IsWindowVisible(window)) {
            const double sent = NowMs();
            DWORD_PTR result;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ANSWER_LIMIT_MS, &result))
                answerMs = NowMs() - sent;
            else if (IsWindow(window))
                answerMs = ANSWER_LIMIT_MS;
        }
        printf("%.0f %.1f\n", NowMs() - start, answerMs);
        fflush(stdout);
        Sleep(SAMPLE_PERIOD_MS);
    }
}

// Invalidates the list and waits until it has no update region left: it has been painted.
// -1 when the list went away meanwhile.
double PaintLatency(HWND list) {
    const double asked = NowMs();
    if (!InvalidateRect(list, nullptr, FALSE))
        return -1;
    while (GetUpdateRect(list, nullptr, FALSE)) {
        if (NowMs() - asked >= PAINT_LIMIT_MS)
            return PAINT_LIMIT_MS;
        Sleep(1);
    }
    return IsWindow(list) ? NowMs() - asked : -1;
}

int MeasurePaints(const wchar_t* className) {
    const double start = NowMs();
    for (;;) {
        HWND window = FindWindowW(className, nullptr);
        HWND list = window ? FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
        const double paintMs =
            list && IsWindowVisible(window) && IsWindowVisible(list) ? PaintLatency(list) : -1;
        printf("%.0f %.1f\n", NowMs() - start, paintMs);
        fflush(stdout);
        Sleep(PAINT_PERIOD_MS);
    }
}

// The log pane the window shows: a row's pane over the whole log's hides the latter.
HWND ShownLogPane(HWND window) {
    for (HWND pane = FindWindowExW(window, nullptr, L"RichEdit20W", nullptr); pane;
         pane = FindWindowExW(window, pane, L"RichEdit20W", nullptr))
        if (IsWindowVisible(pane))
            return pane;
    return nullptr;
}

void ClickList(HWND window, POINT at) {
    HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    MapWindowPoints(window, list, &at, 1);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(list, WM_MOUSEMOVE, 0, where);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(list, WM_LBUTTONUP, 0, where);
}

int MeasureSwitch(const wchar_t* className, UINT message, WPARAM wParam, const POINT* click) {
    HWND window = FindWindowW(className, nullptr);
    if (!window) {
        fprintf(stderr, "no window of that class\n");
        return 1;
    }
    HWND before = ShownLogPane(window);
    const double asked = NowMs();
    if (click)
        ClickList(window, *click);
    else
        PostMessageW(window, message, wParam, 0);
    double took = -1;
    while (NowMs() - asked < SWITCH_LIMIT_MS) {
        HWND now = ShownLogPane(window);
        if (now && now != before && !GetUpdateRect(now, nullptr, FALSE)) {
            took = NowMs() - asked;
            break;
        }
        Sleep(1);
    }
    printf("%.1f\n", took);
    fflush(stdout);
    return took < 0 ? 1 : 0;
}

bool ListFilled(HWND window) {
    HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
    return !list || SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0;
}

BOOL CALLBACK NoteUnpainted(HWND child, LPARAM unpainted) {
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(unpainted) = true;
        return FALSE;
    }
    return TRUE;
}

// A window drawn by its message loop rather than before it: shown counts only once the
// window and every visible child have nothing left to paint.
bool Painted(HWND window) {
    bool unpainted = GetUpdateRect(window, nullptr, FALSE);
    if (!unpainted)
        EnumChildWindows(window, NoteUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

bool Shown(HWND window) {
    return window && IsWindowVisible(window) && ListFilled(window) && Painted(window);
}

bool Evaluated(HWND window) {
    HWND button = window ? FindWindowExW(window, nullptr, L"Button", nullptr) : nullptr;
    return button && IsWindowVisible(window) && IsWindowEnabled(button);
}

int MeasureStart(wchar_t* commandLine, const wchar_t* className, const std::wstring& what) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
        return 1;
    }
    double shown = -1, reached = -1;
    while (reached < 0 && NowMs() - start < START_LIMIT_MS) {
        HWND window = FindWindowW(className, nullptr);
        if (shown < 0 && Shown(window))
            shown = NowMs() - start;
        if (shown >= 0 && (what == L"shown" || Evaluated(window)))
            reached = NowMs() - start;
        else
            Sleep(2);
    }
    if (reached < 0)
        shown = -1;
    printf("%.0f %.0f\n", shown, reached);
    fflush(stdout);
    char line[16];
    if (reached >= 0)
        fgets(line, sizeof line, stdin);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return reached < 0 ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"latency" && argc == 3)
        return MeasureAnswers(argv[2]);
    if (mode == L"paint" && argc == 3)
        return MeasurePaints(argv[2]);
    if (mode == L"switch" && (argc == 5 || argc == 7)) {
        const POINT at = {argc == 7 ? _wtoi(argv[5]) : 0, argc == 7 ? _wtoi(argv[6]) : 0};
        return MeasureSwitch(argv[2], static_cast<UINT>(_wtoi(argv[3])),
                             static_cast<WPARAM>(_wtoi(argv[4])), argc == 7 ? &at : nullptr);
    }
    if (mode == L"start" && argc == 5)
        return MeasureStart(argv[2], argv[3], argv[4]);
    fprintf(stderr,
            "usage: menduro_probe latency CLASS | paint CLASS | switch CLASS MESSAGE WPARAM [X Y] "
            "| start EXE CLASS shown|evaluated\n");
    return 2;
}
