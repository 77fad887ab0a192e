// Creates the main window with its controls and lays them out on every resize.
#include "app/main_window.h"

#include "app/ids.h"
#include "app/result_list.h"

#include <commctrl.h>
#include <richedit.h>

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
constexpr int LIST_WIDTH = 405;
constexpr int STATUS_HEIGHT = 20;
constexpr int FEEDBACK_BAND = 60; // between the log pane and the status bar

HWND CreateChild(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                 int id = 0) {
    return CreateWindowExW(exStyle, className, text, style, 0, 0, 0, 0, MainWindow,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AppInstance, nullptr);
}

// The feedback controls and the button share one font: the icon-title font, 12 pixels,
// a little bolder than normal. It lives as long as the process.
HFONT CreateFeedbackFont() {
    LOGFONTW font = {};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0);
    font.lfHeight = -12;
    font.lfWeight = 550;
    return CreateFontIndirectW(&font);
}

void SetLogViewFormat() {
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    SendMessageW(LogView, EM_GETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    format.dwMask |= CFM_COLOR | CFM_SIZE | CFM_FACE;
    format.dwEffects = CFE_AUTOCOLOR;
    format.yHeight = 210; // 10.5 points in twips
    lstrcpynW(format.szFaceName, L"宋体", LF_FACESIZE);
    SendMessageW(LogView, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// Creates the children in their fixed order; the first one that fails ends the creation.
bool CreateControls() {
    if (!(ResultList = CreateChild(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"listctrl", LIST_STYLE)) ||
        !(LogView = CreateChild(WS_EX_CLIENTEDGE, L"RichEdit20W", nullptr, LOG_STYLE)) ||
        !(StatusBar = CreateChild(0, STATUSCLASSNAMEW, nullptr, CHILD_STYLE)) ||
        !(ReportButton =
              CreateChild(WS_EX_STATICEDGE, L"Button", nullptr, CHILD_STYLE, IDC_REPORT)))
        return false;
    HFONT font = CreateFeedbackFont();
    if (!(QqLabel = CreateChild(0, L"Static", nullptr, CHILD_STYLE)) ||
        !(ProblemLabel = CreateChild(0, L"Static", nullptr, CHILD_STYLE)) ||
        !(QqEdit = CreateChild(WS_EX_CLIENTEDGE, L"Edit", nullptr, CHILD_STYLE)) ||
        !(ProblemEdit = CreateChild(WS_EX_CLIENTEDGE, L"Edit", nullptr, CHILD_STYLE)))
        return false;
    for (HWND control : {ReportButton, QqLabel, ProblemLabel, QqEdit, ProblemEdit})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return true;
}

void MoveIfLive(HWND control, int x, int y, int width, int height) {
    if (control && IsWindow(control))
        MoveWindow(control, x, y, width, height, TRUE);
}

} // namespace

bool CreateMainWindow(HINSTANCE instance, int showCommand, const std::wstring& className,
                      const std::wstring& title) {
    AppInstance = instance;
    // The list and status bar classes live in the common controls library.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    MainWindow = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, 0, 850, 400, nullptr, nullptr, instance, nullptr);
    if (!MainWindow || !CreateControls())
        return false;

    // Sized before they are filled and shown, so that showing the window lays out nothing.
    LayoutMainWindow();
    SubclassResultList();
    ListView_SetExtendedListViewStyleEx(ResultList, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    SetLogViewFormat();
    for (HWND control :
         {ResultList, LogView, StatusBar, ReportButton, QqLabel, ProblemLabel, QqEdit, ProblemEdit})
        ShowWindow(control, SW_SHOW);
    // Filled before it is first shown, so the window is painted once, complete.
    FillResultList();
    ShowWindow(MainWindow, showCommand);
    UpdateWindow(MainWindow);
    return true;
}

void LayoutMainWindow() {
    RECT client;
    GetClientRect(MainWindow, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int band = h - FEEDBACK_BAND - STATUS_HEIGHT; // top of the feedback band
    MoveIfLive(ResultList, 0, 0, LIST_WIDTH, h - STATUS_HEIGHT);
    MoveIfLive(LogView, LIST_WIDTH, 0, w - LIST_WIDTH, band);
    MoveIfLive(StatusBar, 0, h - STATUS_HEIGHT, w, STATUS_HEIGHT);
    if (ReportButton && IsWindow(LogView))
        MoveWindow(ReportButton, w - 70, h - 70, 60, 40, TRUE);
    MoveIfLive(QqLabel, 415, h - 70, 95, 20);
    MoveIfLive(ProblemLabel, 415, h - 42, 120, 20);
    MoveIfLive(QqEdit, 510, h - 73, 120, 20);
    MoveIfLive(ProblemEdit, 535, h - 45, 220, 20);
}
