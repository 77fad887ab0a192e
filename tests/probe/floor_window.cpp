// The floor the program's start-up is measured against: a window with every control the main
// window has, built the same way (common controls 6, the 14-row report list with its Chinese
// texts and gridlines, the rich edit log pane, the status bar, two labels, two edit fields,
// the button and the menu) and nothing else: no settings, no worker, no checks.
#include <windows.h>
#include <commctrl.h>

#include <iterator>

namespace {

// Every child is created visible with these styles, on top of the style each call adds.
constexpr DWORD CHILD_STYLE = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
constexpr int FLOOR_MENU = 1;

struct Column {
    const wchar_t* header;
    int width;
};
constexpr Column COLUMNS[] = {
    {L"描述", 100}, {L"重要性", 60}, {L"检测结果", 80}, {L"详情", 100}, {L"修复", 60},
};
// Fourteen rows, each giving the text of the first column and of the second; the other columns
// stay empty.
constexpr const wchar_t* ROWS[][2] = {
    {L"影音检测", L""},       {L"当前版本", L"一般"},   {L"安装目录", L"一般"},
    {L"缓存目录", L"重要"},   {L"后台存活", L"重要"},   {L"后台通讯", L"重要"},
    {L"中心服务器", L"重要"}, {L"用户服务器", L"重要"}, {L"", L""},
    {L"系统检测", L""},       {L"系统版本", L"一般"},   {L"磁盘空间", L"一般"},
    {L"LSP劫持", L"一般"},    {L"安全软件", L"一般"},
};

// No control id is passed, so each control can be told apart only by its class and its place among
// its siblings.
HWND Child(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
           int x, int y, int width, int height) {
    return CreateWindowExW(exStyle, className, text, CHILD_STYLE | style, x, y, width, height,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// LVM_SETITEMTEXTW reads only iSubItem and pszText, so no mask is set; the item is chosen by the
// message's wParam.
void SetCell(HWND list, int item, int subItem, const wchar_t* text) {
    LVITEMW cell = {};
    cell.iSubItem = subItem;
    cell.pszText = const_cast<wchar_t*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell));
}

void FillList(HWND list) {
    // A mask of 0 makes every extended style affected, so the list ends with exactly gridlines and
    // full-row select.
    ListView_SetExtendedListViewStyleEx(list, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < static_cast<int>(std::size(COLUMNS)); ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_CENTER;
        column.cx = COLUMNS[i].width;
        column.pszText = const_cast<wchar_t*>(COLUMNS[i].header);
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < static_cast<int>(std::size(ROWS)); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(L"");
        // Each row is appended with an empty label, because iItem equals the current count;
        // SetCell then fills its first two columns.
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SetCell(list, i, 0, ROWS[i][0]);
        SetCell(list, i, 1, ROWS[i][1]);
    }
}

// Laid out as the main window is at its first size, 850 x 400.
void CreateControls(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    // The list stops 20 pixels above the bottom to leave room for the status bar; the log pane
    // takes the width right of 405 and leaves 80 pixels below for the labels, fields and button.
    FillList(
        Child(window, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"listctrl", LVS_REPORT, 0, 0, 405, h - 20));
    // The RichEdit20W class exists only once Riched20.dll is loaded, which wWinMain does before
    // calling CreateControls.
    Child(window, WS_EX_CLIENTEDGE, L"RichEdit20W", nullptr,
          WS_VSCROLL | ES_WANTRETURN | ES_READONLY | ES_MULTILINE, 405, 0, w - 405, h - 80);
    Child(window, 0, STATUSCLASSNAMEW, nullptr, 0, 0, h - 20, w, 20);
    HWND button = Child(window, WS_EX_STATICEDGE, L"Button", L"上 报", 0, w - 70, h - 70, 60, 40);
    // The button stays disabled, so the probe's "evaluated" condition is never met for this
    // window; only "shown" is.
    EnableWindow(button, FALSE);
    Child(window, 0, L"Static", L"请输入您的QQ：", 0, 415, h - 70, 95, 20);
    Child(window, 0, L"Static", L"请输入您遇到的问题：", 0, 415, h - 42, 120, 20);
    Child(window, WS_EX_CLIENTEDGE, L"Edit", nullptr, 0, 510, h - 73, 120, 20);
    Child(window, WS_EX_CLIENTEDGE, L"Edit", nullptr, 0, 535, h - 45, 220, 20);
}

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posting quit makes GetMessageW return 0, which ends the loop in wWinMain.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // Registers the list view and status bar classes; without this, those Child calls would fail.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    LoadLibraryW(L"Riched20.dll");
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = FloorProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(FLOOR_MENU);
    windowClass.lpszClassName = L"FLOOR";
    RegisterClassW(&windowClass);
    // 850 x 400 is the outer size, so the client area that CreateControls lays out is smaller.
    HWND window = CreateWindowW(L"FLOOR", L"floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 850, 400,
                                nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    CreateControls(window);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    // The loop stops on 0 (quit) and also on -1 (error), not only on quit.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
