// Creates the main window with its controls and lays them out on every resize.
#include "app/main_window.h"

#include "app/ids.h"
#include "app/result_list.h"
#include "report/report_sending.h"
#include "results/log_text.h"
#include "results/result_sink.h"
#include "run/log_view.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

HINSTANCE AppInstance;
HWND MainWindow;
HWND ResultList;
HWND LogView;
HWND StatusBar;
HWND ReportButton;
HWND QqLabel;
HWND ProblemLabel;
HWND QqEdit;
HWND ProblemEdit;

namespace {

constexpr DWORD CHILD_STYLE = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; // 0x46000000
constexpr DWORD LIST_STYLE = CHILD_STYLE | LVS_REPORT;
constexpr DWORD LOG_STYLE = CHILD_STYLE | WS_VSCROLL | ES_WANTRETURN | ES_READONLY | ES_MULTILINE;
constexpr DWORD FIELD_STYLE = CHILD_STYLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD MAIN_STYLE = WS_OVERLAPPEDWINDOW;

// The layout in pixels at 96 DPI; every figure is scaled to the screen's DPI.
constexpr int BASE_DPI = 96;
constexpr int WINDOW_WIDTH = 850;
constexpr int WINDOW_HEIGHT = 400;
constexpr int LIST_WIDTH = 405;
constexpr int STATUS_HEIGHT = 20;
constexpr int FIELD_HEIGHT = 20;
constexpr int FIELD_GAP = 8;       // between the two rows of the feedback band
constexpr int BAND_MARGIN = 5;     // below the problem row
constexpr int BAND_TOP_MARGIN = 7; // between the log pane and the QQ row
constexpr int CAPTION_DROP = 3;    // a caption sits a little lower than its field
constexpr int BAND_LEFT = 10;      // from the list to the captions
constexpr int QQ_CAPTION_WIDTH = 95;
constexpr int PROBLEM_CAPTION_WIDTH = 120;
constexpr int QQ_FIELD_WIDTH = 120;
constexpr int PROBLEM_FIELD_WIDTH = 220;
constexpr int MIN_QQ_FIELD_WIDTH = 60;
constexpr int MIN_LOG_HEIGHT = 80;
constexpr int BUTTON_RIGHT = 70; // from the client's right edge to the button's left
constexpr int BUTTON_WIDTH = 60;

int ScreenDpi = BASE_DPI;
int FieldHeight = FIELD_HEIGHT;      // the edits' height: their font's line and borders
int StatusHeight = STATUS_HEIGHT;    // what the status bar takes for itself
int FirstClientWidth = WINDOW_WIDTH; // the client width of the window at its full first size

int ReadScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : BASE_DPI;
}

HWND CreateChild(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                 int id = 0) {
    return CreateWindowExW(exStyle, className, text, style, 0, 0, 0, 0, MainWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AppInstance, nullptr);
}

// The feedback controls and the button share one font: the icon-title font, 12 pixels at
// 96 DPI, a little bolder than normal. It lives as long as the process.
HFONT CreateFeedbackFont() {
    LOGFONTW font = {};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0);
    font.lfHeight = -ScaleToDpi(12);
    font.lfWeight = 550;
    return CreateFontIndirectW(&font);
}

// An edit is as tall as its font's line and its sunken border, and never lower than the
// layout's own figure.
int FieldHeightFor(HFONT font) {
    TEXTMETRICW metrics = {};
    HDC screen = GetDC(nullptr);
    if (screen) {
        HGDIOBJ old = SelectObject(screen, font);
        GetTextMetricsW(screen, &metrics);
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);
    }
    const int edges = 2 * GetSystemMetrics(SM_CYEDGE);
    return std::max<int>(ScaleToDpi(FIELD_HEIGHT), metrics.tmHeight + edges);
}

void SetLogViewFormat(HWND pane) {
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    SendMessageW(pane, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    format.dwMask |= CFM_COLOR | CFM_SIZE | CFM_FACE;
    format.dwEffects = CFE_AUTOCOLOR;
    format.yHeight = 210; // 10.5 points in twips
    lstrcpynW(format.szFaceName, L"宋体", LF_FACESIZE);
    SendMessageW(pane, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    // The way back from a row's lines is a link in the pane.
    SendMessageW(pane, EM_SETEVENTMASK, 0, ENM_LINK);
}

// Creates the children in their fixed order; the first one that fails ends the creation.
bool CreateControls(HFONT font) {
    if (!(ResultList = CreateChild(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"listctrl", LIST_STYLE)) ||
        !(LogView = CreateLogPane()) ||
        !(StatusBar = CreateChild(0, STATUSCLASSNAMEW, nullptr, CHILD_STYLE)) ||
        !(ReportButton = CreateChild(WS_EX_STATICEDGE, L"Button", nullptr, CHILD_STYLE | WS_TABSTOP,
                                     IDC_REPORT)))
        return false;
    if (!(QqLabel = CreateChild(0, L"Static", nullptr, CHILD_STYLE)) ||
        !(ProblemLabel = CreateChild(0, L"Static", nullptr, CHILD_STYLE)) ||
        !(QqEdit = CreateChild(WS_EX_CLIENTEDGE, L"Edit", nullptr, FIELD_STYLE | ES_NUMBER)) ||
        !(ProblemEdit = CreateChild(WS_EX_CLIENTEDGE, L"Edit", nullptr, FIELD_STYLE)))
        return false;
    for (HWND control : {ReportButton, QqLabel, ProblemLabel, QqEdit, ProblemEdit})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The fields hold what the report takes of them: nothing typed is left out of it.
    SendMessageW(QqEdit, EM_LIMITTEXT, QQ_TEXT_CHARS, 0);
    SendMessageW(ProblemEdit, EM_LIMITTEXT, PROBLEM_TEXT_CHARS, 0);
    // Tab follows the order of the windows: the button comes after the two fields.
    SetWindowPos(ReportButton, ProblemEdit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

void MoveIfLive(HWND control, int x, int y, int width, int height) {
    if (control && IsWindow(control))
        MoveWindow(control, x, y, width, height, TRUE);
}

SIZE OuterSize(int clientWidth, int clientHeight) {
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, MAIN_STYLE, TRUE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    return monitor.rcWork;
}

// The band under the log pane: the QQ row, the problem row and the button beside both.
int BandHeight() {
    return ScaleToDpi(BAND_TOP_MARGIN) + 2 * FieldHeight + ScaleToDpi(FIELD_GAP) +
           ScaleToDpi(BAND_MARGIN);
}

// The status bar sets its own height from its font: it is placed, then measured.
int PlaceStatusBar(int width, int height) {
    MoveIfLive(StatusBar, 0, height - StatusHeight, width, StatusHeight);
    RECT bar;
    if (StatusBar && GetWindowRect(StatusBar, &bar) && bar.bottom > bar.top)
        StatusHeight = bar.bottom - bar.top;
    return StatusHeight;
}

// Moves the window into its monitor's work area when the system placed it partly outside.
void FitIntoWorkArea() {
    const RECT work = WorkAreaOf(MainWindow);
    RECT window;
    GetWindowRect(MainWindow, &window);
    const int x = std::max<int>(
        work.left, std::min<int>(window.left, work.right - (window.right - window.left)));
    const int y = std::max<int>(
        work.top, std::min<int>(window.top, work.bottom - (window.bottom - window.top)));
    if (x != window.left || y != window.top)
        SetWindowPos(MainWindow, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

int ScaleToDpi(int pixels) {
    return MulDiv(pixels, ScreenDpi, BASE_DPI);
}

HWND CreateLogPane() {
    HWND pane = CreateChild(WS_EX_CLIENTEDGE, L"RichEdit20W", nullptr, LOG_STYLE);
    if (pane)
        SetLogViewFormat(pane);
    return pane;
}

bool CreateMainWindow(HINSTANCE instance, int showCommand, const std::wstring& className,
                      const std::wstring& title) {
    AppInstance = instance;
    // The list and status bar classes live in the common controls library.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // Measured before the window exists: its creation already asks for its smallest size.
    ScreenDpi = ReadScreenDpi();
    HFONT font = CreateFeedbackFont();
    FieldHeight = FieldHeightFor(font);
    StatusHeight = ScaleToDpi(STATUS_HEIGHT);
    const int width = ScaleToDpi(WINDOW_WIDTH);
    FirstClientWidth = width - OuterSize(0, 0).cx;
    const RECT work = WorkAreaOf(nullptr);
    MainWindow = CreateWindowExW(0, className.c_str(), title.c_str(), MAIN_STYLE, CW_USEDEFAULT, 0,
                                 std::min<int>(width, work.right - work.left),
                                 std::min<int>(ScaleToDpi(WINDOW_HEIGHT), work.bottom - work.top),
                                 nullptr, nullptr, instance, nullptr);
    if (!MainWindow || !CreateControls(font))
        return false;
    FitIntoWorkArea();

    // Sized before they are filled and shown, so that showing the window lays out nothing.
    LayoutMainWindow();
    SubclassResultList();
    ListView_SetExtendedListViewStyleEx(ResultList, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (HWND control :
         {ResultList, LogView, StatusBar, ReportButton, QqLabel, ProblemLabel, QqEdit, ProblemEdit})
        ShowWindow(control, SW_SHOW);
    // Filled before it is first shown, so the window is painted once, complete.
    FillResultList();
    // A run without a window (SW_HIDE) never shows it, whatever its starter asked for.
    if (showCommand != SW_HIDE) {
        ShowWindow(MainWindow, showCommand);
        UpdateWindow(MainWindow);
    }
    return true;
}

// The band under the log pane holds two rows, a caption and a field each, with the button
// beside both; the fields take whatever width the window gains or loses against its first
// size, but never reach the button. At 96 DPI and the first size this is the layout of
// fixed pixels the window has always had.
void LayoutMainWindow() {
    RECT client;
    GetClientRect(MainWindow, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int listWidth = ScaleToDpi(LIST_WIDTH);
    const int statusTop = h - PlaceStatusBar(w, h);
    const int problemTop = statusTop - ScaleToDpi(BAND_MARGIN) - FieldHeight;
    const int qqTop = problemTop - ScaleToDpi(FIELD_GAP) - FieldHeight;
    const int drop = ScaleToDpi(CAPTION_DROP);
    const int bandLeft = listWidth + ScaleToDpi(BAND_LEFT);
    const int buttonLeft = w - ScaleToDpi(BUTTON_RIGHT);
    const int growth = w - FirstClientWidth;
    const int problemLeft = bandLeft + ScaleToDpi(PROBLEM_CAPTION_WIDTH);
    const int problemWidth = std::min<int>(ScaleToDpi(PROBLEM_FIELD_WIDTH) + growth,
                                           buttonLeft - ScaleToDpi(BAND_MARGIN) - problemLeft);
    MoveIfLive(ResultList, 0, 0, listWidth, statusTop);
    PlaceLogPanes(listWidth, 0, w - listWidth, qqTop - ScaleToDpi(BAND_TOP_MARGIN));
    if (ReportButton && IsWindow(LogView))
        MoveWindow(ReportButton, buttonLeft, qqTop + drop, ScaleToDpi(BUTTON_WIDTH),
                   problemTop + FieldHeight - ScaleToDpi(BAND_MARGIN) - (qqTop + drop), TRUE);
    MoveIfLive(QqLabel, bandLeft, qqTop + drop, ScaleToDpi(QQ_CAPTION_WIDTH), FieldHeight);
    MoveIfLive(ProblemLabel, bandLeft, problemTop + drop, ScaleToDpi(PROBLEM_CAPTION_WIDTH),
               FieldHeight);
    MoveIfLive(QqEdit, bandLeft + ScaleToDpi(QQ_CAPTION_WIDTH), qqTop,
               ScaleToDpi(QQ_FIELD_WIDTH) + growth, FieldHeight);
    MoveIfLive(ProblemEdit, problemLeft, problemTop, problemWidth, FieldHeight);
}

// The smallest window keeps a short QQ field, the whole band and a few lines of log; on a
// screen smaller still, the window may shrink to the screen's work area.
void SetMinimumTrackSize(MINMAXINFO* limits) {
    const int clientWidth = FirstClientWidth - ScaleToDpi(QQ_FIELD_WIDTH - MIN_QQ_FIELD_WIDTH);
    const int clientHeight = StatusHeight + BandHeight() + ScaleToDpi(MIN_LOG_HEIGHT);
    const SIZE outer = OuterSize(clientWidth, clientHeight);
    const RECT work = WorkAreaOf(MainWindow);
    limits->ptMinTrackSize.x = std::min<LONG>(outer.cx, work.right - work.left);
    limits->ptMinTrackSize.y = std::min<LONG>(outer.cy, work.bottom - work.top);
}

void PresentResultsInWindow() {
    SetResultPresenter({ShowLogLine, ShowRowCell, SendCurrentReport});
}
