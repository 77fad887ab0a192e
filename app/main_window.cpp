// Creates the main window with its controls and lays them out on every resize.
#include "app/main_window.h"

#include "app/ids.h"
#include "app/result_list.h"
#include "app/window_layout.h"
#include "report/report_sending.h"
#include "results/log_text.h"
#include "results/result_sink.h"
#include "run/check_run.h"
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
HWND CloseNotice;

namespace {

constexpr DWORD CHILD_STYLE = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; // 0x46000000
// The list and the log pane are tab stops too, so that the keyboard reaches every control.
constexpr DWORD LIST_STYLE = CHILD_STYLE | WS_TABSTOP | LVS_REPORT;
constexpr DWORD LOG_STYLE =
    CHILD_STYLE | WS_TABSTOP | WS_VSCROLL | ES_WANTRETURN | ES_READONLY | ES_MULTILINE;
constexpr DWORD FIELD_STYLE = CHILD_STYLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD NOTICE_STYLE = CHILD_STYLE | SS_RIGHT | SS_NOPREFIX;
constexpr DWORD MAIN_STYLE = WS_OVERLAPPEDWINDOW;

constexpr int LOG_FONT_TWIPS = 210; // 10.5 points
constexpr wchar_t LOG_FONT_FACE[] = L"宋体";
constexpr int LOG_TEXT_INSET = 2; // the rich edit's own space left of the text

LayoutMeasures Measures; // the screen's: taken once, when the window is created

int ReadScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : LAYOUT_BASE_DPI;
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

// The log pane's font as its character format asks for it, to be measured.
HFONT CreateLogFont() {
    LOGFONTW font = {};
    font.lfHeight = -MulDiv(LOG_FONT_TWIPS, Measures.dpi, 1440);
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, LOG_FONT_FACE, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

struct FontMeasures {
    TEXTMETRICW metrics;
    int qqCaption; // the width of each caption's text
    int problemCaption;
};

FontMeasures MeasureFont(HFONT font) {
    FontMeasures measures = {};
    HDC screen = GetDC(nullptr);
    if (!screen)
        return measures;
    HGDIOBJ old = SelectObject(screen, font);
    GetTextMetricsW(screen, &measures.metrics);
    SIZE extent = {};
    GetTextExtentPoint32W(screen, QQ_CAPTION, lstrlenW(QQ_CAPTION), &extent);
    measures.qqCaption = extent.cx;
    GetTextExtentPoint32W(screen, PROBLEM_CAPTION, lstrlenW(PROBLEM_CAPTION), &extent);
    measures.problemCaption = extent.cx;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return measures;
}

// Everything the layout needs of this screen: the edits are as tall as their font's line and
// sunken border (never lower than the layout's own figure), and as wide as the characters
// they must show at least, with their borders and margins.
void TakeMeasures(HFONT feedbackFont) {
    const FontMeasures feedback = MeasureFont(feedbackFont);
    HFONT logFont = CreateLogFont();
    const FontMeasures log = MeasureFont(logFont);
    DeleteObject(logFont);
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    const LRESULT margins = SendMessageW(QqEdit, EM_GETMARGINS, 0, 0);
    Measures.fieldHeight = std::max<int>(
        ScaleToDpi(FIELD_HEIGHT), feedback.metrics.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE));
    Measures.noticeHeight = feedback.metrics.tmHeight;
    Measures.statusHeight = ScaleToDpi(STATUS_HEIGHT);
    Measures.fieldMinWidth = FIELD_MIN_CHARS * feedback.metrics.tmAveCharWidth + edges +
                             LOWORD(margins) + HIWORD(margins);
    Measures.logMinWidth = LOG_MIN_CHARS * log.metrics.tmAveCharWidth + edges +
                           GetSystemMetrics(SM_CXVSCROLL) + ScaleToDpi(LOG_TEXT_INSET);
    Measures.qqCaptionWidth = std::max(ScaleToDpi(QQ_CAPTION_WIDTH), feedback.qqCaption);
    Measures.problemCaptionWidth =
        std::max(ScaleToDpi(PROBLEM_CAPTION_WIDTH), feedback.problemCaption);
}

void SetLogViewFormat(HWND pane) {
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    SendMessageW(pane, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    format.dwMask |= CFM_COLOR | CFM_SIZE | CFM_FACE;
    format.dwEffects = CFE_AUTOCOLOR;
    format.yHeight = LOG_FONT_TWIPS;
    lstrcpynW(format.szFaceName, LOG_FONT_FACE, LF_FACESIZE);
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
        !(ProblemEdit = CreateChild(WS_EX_CLIENTEDGE, L"Edit", nullptr, FIELD_STYLE)) ||
        !(CloseNotice = CreateChild(0, L"Static", CLOSE_NOTICE, NOTICE_STYLE)))
        return false;
    for (HWND control : {ReportButton, QqLabel, ProblemLabel, QqEdit, ProblemEdit, CloseNotice})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The fields hold what the report takes of them: nothing typed is left out of it.
    SendMessageW(QqEdit, EM_LIMITTEXT, QQ_TEXT_CHARS, 0);
    SendMessageW(ProblemEdit, EM_LIMITTEXT, PROBLEM_TEXT_CHARS, 0);
    // Tab follows the order of the windows, which is the reading order: the list, the log
    // pane, the two fields, then the button.
    SetWindowPos(ReportButton, ProblemEdit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

void MoveIfLive(HWND control, const Box& box) {
    if (control && IsWindow(control))
        MoveWindow(control, box.x, box.y, box.width, box.height, TRUE);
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

// The status bar sets its own height from its font: it is placed, then measured.
void PlaceStatusBar(int width, int height) {
    MoveIfLive(StatusBar, {0, height - Measures.statusHeight, width, Measures.statusHeight});
    RECT bar;
    if (StatusBar && GetWindowRect(StatusBar, &bar) && bar.bottom > bar.top)
        Measures.statusHeight = bar.bottom - bar.top;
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
    return MulDiv(pixels, Measures.dpi, LAYOUT_BASE_DPI);
}

HWND CreateLogPane() {
    HWND pane = CreateChild(WS_EX_CLIENTEDGE, L"RichEdit20W", nullptr, LOG_STYLE);
    if (pane)
        SetLogViewFormat(pane);
    return pane;
}

// The window opens where the system places a new window, as large as its layout asks at this
// DPI but never larger than the work area, and inside it.
bool CreateMainWindow(HINSTANCE instance, int showCommand, const std::wstring& className,
                      const std::wstring& title) {
    AppInstance = instance;
    // The list and status bar classes live in the common controls library.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    // The DPI is read before the window exists: its creation already asks for its smallest
    // size, which the controls' measures complete.
    Measures.dpi = ReadScreenDpi();
    HFONT font = CreateFeedbackFont();
    const int width = ScaleToDpi(WINDOW_WIDTH);
    Measures.firstClientWidth = width - OuterSize(0, 0).cx;
    const RECT work = WorkAreaOf(nullptr);
    MainWindow = CreateWindowExW(0, className.c_str(), title.c_str(), MAIN_STYLE, CW_USEDEFAULT,
                                 CW_USEDEFAULT, std::min<int>(width, work.right - work.left),
                                 std::min<int>(ScaleToDpi(WINDOW_HEIGHT), work.bottom - work.top),
                                 nullptr, nullptr, instance, nullptr);
    if (!MainWindow || !CreateControls(font))
        return false;
    TakeMeasures(font);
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

void LayoutMainWindow() {
    RECT client;
    GetClientRect(MainWindow, &client);
    PlaceStatusBar(client.right, client.bottom);
    const WindowLayout layout = LayOutWindow(Measures, client.right, client.bottom);
    MoveIfLive(ResultList, layout.list);
    PlaceLogPanes(layout.log.x, layout.log.y, layout.log.width, layout.log.height);
    if (ReportButton && IsWindow(LogView))
        MoveIfLive(ReportButton, layout.button);
    MoveIfLive(QqLabel, layout.qqLabel);
    MoveIfLive(ProblemLabel, layout.problemLabel);
    MoveIfLive(QqEdit, layout.qqEdit);
    MoveIfLive(ProblemEdit, layout.problemEdit);
    MoveIfLive(CloseNotice, layout.notice);
}

// On a screen too small for even the smallest layout, the window may shrink to the screen's
// work area.
void SetMinimumTrackSize(MINMAXINFO* limits) {
    int clientWidth, clientHeight;
    SmallestClientArea(Measures, &clientWidth, &clientHeight);
    const SIZE outer = OuterSize(clientWidth, clientHeight);
    const RECT work = WorkAreaOf(MainWindow);
    limits->ptMinTrackSize.x = std::min<LONG>(outer.cx, work.right - work.left);
    limits->ptMinTrackSize.y = std::min<LONG>(outer.cy, work.bottom - work.top);
}

void RefreshCloseNotice() {
    if (!CloseNotice)
        return;
    const bool closingSends = AnyRunEnded() && (RunInProgress() || ReportPending());
    ShowWindow(CloseNotice, closingSends ? SW_SHOWNA : SW_HIDE);
}

void PresentResultsInWindow() {
    SetResultPresenter({ShowLogLine, ShowRowCell, SendCurrentReport});
}
