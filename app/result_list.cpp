// The result list: fixed rows, coloured cells, "详情" links, the cells the checks write, and
// the tooltip that gives a row's cause and next step.
#include "app/result_list.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "app/text_colours.h"
#include "report/report_sending.h"
#include "results/result_sink.h"
#include "run/log_view.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

WNDPROC ListBaseProc; // the list's own procedure, called for what the subclass leaves alone

// One tool covers the whole list; its text is the advice of the row under the pointer, set
// when the pointer comes to another item or the row's results change.
HWND RowTip;
constexpr UINT_PTR ROW_TIP_TOOL = 1;
constexpr int ROW_TIP_WIDTH = 360;
constexpr int NO_ITEM = -1;
std::atomic<int> TipItem{NO_ITEM}; // reset by whichever thread changes a row's result

// Cells a check's thread changed that the window has not shown yet: (row, cell).
std::mutex CellsLock;
std::set<std::pair<int, int>> ChangedCells;

constexpr int CELL_TEXT_CHARS = 32;
constexpr wchar_t DETAILS_LINK[] = L"详情";

struct Column {
    const wchar_t* header;
    int width;
};
constexpr Column COLUMNS[] = {
    {L"描述", 100}, {L"重要性", 60}, {L"检测结果", 80}, {L"详情", 100}, {L"修复", 60},
};

struct Item {
    const wchar_t* name;
    const wchar_t* importance;
};
constexpr Item ITEMS[] = {
    {L"影音检测", L""},       {L"当前版本", L"一般"},   {L"安装目录", L"一般"},
    {L"缓存目录", L"重要"},   {L"后台存活", L"重要"},   {L"后台通讯", L"重要"},
    {L"中心服务器", L"重要"}, {L"用户服务器", L"重要"}, {L"", L""},
    {L"系统检测", L""},       {L"系统版本", L"一般"},   {L"磁盘空间", L"一般"},
    {L"LSP劫持", L"一般"},    {L"安全软件", L"一般"},
};

void SetCellText(int item, int subItem, const wchar_t* text) {
    LVITEMW cell = {};
    cell.iSubItem = subItem;
    cell.pszText = const_cast<wchar_t*>(text);
    SendMessageW(ResultList, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell));
}

std::wstring CellText(int item, int subItem) {
    wchar_t text[CELL_TEXT_CHARS] = {};
    LVITEMW cell = {};
    cell.iSubItem = subItem;
    cell.pszText = text;
    cell.cchTextMax = CELL_TEXT_CHARS;
    SendMessageW(ResultList, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell));
    return text;
}

bool InsertColumns() {
    for (int i = 0; i < static_cast<int>(std::size(COLUMNS)); ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_CENTER;
        column.cx = ScaleToDpi(COLUMNS[i].width);
        column.pszText = const_cast<wchar_t*>(COLUMNS[i].header);
        column.iSubItem = i;
        if (SendMessageW(ResultList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) < 0)
            return false;
    }
    return true;
}

void InsertItems() {
    for (int i = 0; i < static_cast<int>(std::size(ITEMS)); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(ResultList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SetCellText(i, 0, ITEMS[i].name);
        SetCellText(i, 1, ITEMS[i].importance);
    }
}

// Each word keeps its hue, dark enough to be read on the list's white.
COLORREF ResultColour(const std::wstring& text) {
    const std::wstring word = text.substr(0, 2); // only the first two characters count
    if (word == L"通过")
        return PackedColour(PASS_TEXT);
    if (word == L"警示")
        return PackedColour(WARNING_TEXT);
    if (word == L"提示")
        return PackedColour(NOTE_TEXT);
    if (word == L"无法") // 无法检测: the check could not be made, nothing was found wrong
        return PackedColour(UNCHECKED_TEXT);
    return PackedColour(FAIL_TEXT);
}

// The details cell is drawn as a link: the current font underlined, in blue. The underlined
// font exists only while its cell is drawn.
HFONT LinkFont;
HGDIOBJ FontBeforeLink;

LRESULT BeginLinkCell(NMLVCUSTOMDRAW* draw) {
    LOGFONTW font = {};
    GetObjectW(GetCurrentObject(draw->nmcd.hdc, OBJ_FONT), sizeof font, &font);
    font.lfUnderline = TRUE;
    LinkFont = CreateFontIndirectW(&font);
    FontBeforeLink = SelectObject(draw->nmcd.hdc, LinkFont);
    draw->clrText = PackedColour(LINK_TEXT);
    return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
}

void EndLinkCell(NMLVCUSTOMDRAW* draw) {
    if (!LinkFont)
        return;
    SelectObject(draw->nmcd.hdc, FontBeforeLink);
    DeleteObject(LinkFont);
    LinkFont = nullptr;
}

// Only "详情" is a link; any other text is plain, in the window's own text colour (the
// result cell before it may have left its colour in the drawing context).
LRESULT OnDetailsPrePaint(NMLVCUSTOMDRAW* draw, int item) {
    if (CellText(item, CELL_DETAILS) == DETAILS_LINK)
        return BeginLinkCell(draw);
    draw->clrText = GetSysColor(COLOR_WINDOWTEXT);
    return CDRF_NEWFONT;
}

LRESULT OnSubItemPrePaint(NMLVCUSTOMDRAW* draw) {
    const int item = static_cast<int>(draw->nmcd.dwItemSpec);
    switch (draw->iSubItem) {
    case CELL_RESULT: {
        std::wstring text = CellText(item, CELL_RESULT);
        if (text.empty())
            return CDRF_DODEFAULT;
        draw->clrText = ResultColour(text);
        return CDRF_NEWFONT;
    }
    case CELL_DETAILS: return OnDetailsPrePaint(draw, item);
    case CELL_REPAIR: draw->clrText = PackedColour(REPAIR_TEXT); return CDRF_NEWFONT;
    default: return CDRF_DODEFAULT;
    }
}

// The item and cell under a mouse message's point; item -1 for none.
LVHITTESTINFO HitTest(LPARAM point) {
    LVHITTESTINFO hit = {};
    hit.pt.x = GET_X_LPARAM(point);
    hit.pt.y = GET_Y_LPARAM(point);
    SendMessageW(ResultList, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit;
}

// True when a mouse message's point is on a cell reading exactly "详情".
bool IsOnDetailsLink(LPARAM point, int* item) {
    const LVHITTESTINFO hit = HitTest(point);
    if (hit.iItem == -1 || hit.iSubItem != CELL_DETAILS)
        return false;
    *item = hit.iItem;
    return CellText(hit.iItem, CELL_DETAILS) == DETAILS_LINK;
}

TTTOOLINFOW RowTipTool(wchar_t* text) {
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = ResultList;
    tool.uId = ROW_TIP_TOOL;
    tool.rect = {0, 0, 32767, 32767};
    tool.lpszText = text;
    return tool;
}

void CreateRowTip() {
    RowTip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, MainWindow, nullptr, AppInstance, nullptr);
    if (!RowTip)
        return;
    wchar_t none[] = L"";
    TTTOOLINFOW tool = RowTipTool(none);
    SendMessageW(RowTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A width makes the tip break its lines: the cause, then the next step.
    SendMessageW(RowTip, TTM_SETMAXTIPWIDTH, 0, ScaleToDpi(ROW_TIP_WIDTH));
}

// The tip follows the pointer: it shows the advice of the row under it, and nothing over a
// row that passed (an empty tip is never shown).
void FollowPointerWithTip(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!RowTip)
        return;
    const int item = HitTest(lParam).iItem;
    if (item != TipItem) {
        TipItem = item;
        std::wstring text = RowAdviceText(RowOfItem(item));
        TTTOOLINFOW tool = RowTipTool(&text[0]);
        SendMessageW(RowTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        if (text.empty())
            SendMessageW(RowTip, TTM_POP, 0, 0);
    }
    MSG relayed = {list, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
    relayed.pt.x = GET_X_LPARAM(lParam);
    relayed.pt.y = GET_Y_LPARAM(lParam);
    ClientToScreen(list, &relayed.pt);
    SendMessageW(RowTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

int FocusedItem() {
    return static_cast<int>(SendMessageW(ResultList, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
}

// Moves the keyboard focus to a row, clamped to the list, without selecting it.
void FocusItem(int item) {
    const int count = static_cast<int>(SendMessageW(ResultList, LVM_GETITEMCOUNT, 0, 0));
    if (count == 0)
        return;
    item = std::max(0, std::min(item, count - 1));
    LVITEMW state = {};
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageW(ResultList, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    SendMessageW(ResultList, LVM_ENSUREVISIBLE, item, FALSE);
}

void OpenFocusedDetails() {
    const int item = FocusedItem();
    if (item >= 0 && CellText(item, CELL_DETAILS) == DETAILS_LINK)
        ShowRowLines(item);
}

// The keyboard moves the focus from row to row, which the list marks with its focus
// rectangle, but never selects one: no row is ever highlighted, as with the mouse. Enter or
// Space opens the focused row's "详情"; Left and Right scroll the columns. Every other key is
// kept from the list, whose own answers (a letter, Ctrl+A) would select rows.
void OnListKey(WPARAM key) {
    const int page = static_cast<int>(SendMessageW(ResultList, LVM_GETCOUNTPERPAGE, 0, 0));
    const int focused = FocusedItem();
    switch (key) {
    case VK_UP: FocusItem(focused - 1); break;
    case VK_DOWN: FocusItem(focused + 1); break;
    case VK_PRIOR: FocusItem(focused - std::max(page, 1)); break;
    case VK_NEXT: FocusItem(focused + std::max(page, 1)); break;
    case VK_HOME: FocusItem(0); break;
    case VK_END: FocusItem(INT_MAX); break;
    case VK_LEFT: SendMessageW(ResultList, WM_HSCROLL, SB_LINELEFT, 0); break;
    case VK_RIGHT: SendMessageW(ResultList, WM_HSCROLL, SB_LINERIGHT, 0); break;
    case VK_RETURN:
    case VK_SPACE: OpenFocusedDetails(); break;
    default: break;
    }
}

// Enter goes to the list rather than to the dialog manager, which would press the report
// button with it.
LRESULT OnListDialogCode(WPARAM wParam, LPARAM lParam) {
    const LRESULT code = CallWindowProcW(ListBaseProc, ResultList, WM_GETDLGCODE, wParam, lParam);
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN)
        return code | DLGC_WANTMESSAGE;
    return code;
}

// Tabbing into the list puts the focus on a row, so that the keyboard has one to start from.
void OnListFocus(WPARAM wParam) {
    CallWindowProcW(ListBaseProc, ResultList, WM_SETFOCUS, wParam, 0);
    if (FocusedItem() < 0)
        FocusItem(0);
}

LRESULT OnListMouse(UINT message, LPARAM point) {
    int item;
    if (IsOnDetailsLink(point, &item)) {
        if (message == WM_MOUSEMOVE)
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
        else
            ShowRowLines(item);
    }
    return 0;
}

// Clicks never select a row nor give the list the focus; only "详情" acts on them. The
// pointer's moves and clicks also go to the row tip.
LRESULT CALLBACK ResultListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        FollowPointerWithTip(list, message, wParam, lParam);
        return OnListMouse(message, lParam);
    case WM_KEYDOWN: OnListKey(wParam); return 0;
    case WM_CHAR: return 0;
    case WM_GETDLGCODE: return OnListDialogCode(wParam, lParam);
    case WM_SETFOCUS: OnListFocus(wParam); return 0;
    default: return CallWindowProcW(ListBaseProc, list, message, wParam, lParam);
    }
}

// A new result also gives the row's open "详情" its new cause and next step.
void ShowCell(int row, int cell) {
    SetCellText(ItemOfRow(row), cell, RowCell(row, cell).c_str());
    if (cell == CELL_RESULT)
        RefreshRowHead(row);
}

} // namespace

bool FillResultList() {
    SetWindowTextW(ReportButton, L"上 报");
    if (!InsertColumns())
        return false;
    InsertItems();
    SetWindowTextW(QqLabel, QQ_CAPTION);
    SetWindowTextW(ProblemLabel, PROBLEM_CAPTION);
    RefreshReportCommands();
    HMENU menu = GetMenu(MainWindow);
    RemoveMenu(menu, IDM_ENCRYPT, MF_BYCOMMAND);
    RemoveMenu(menu, IDM_DECRYPT, MF_BYCOMMAND);
    DrawMenuBar(MainWindow);
    return true;
}

LRESULT OnResultListCustomDraw(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return OnSubItemPrePaint(draw);
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: EndLinkCell(draw); return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

void SubclassResultList() {
    ListBaseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(ResultList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ResultListProc)));
    CreateRowTip();
}

void ShowRowLines(int item) {
    ShowRowInLogView(RowOfItem(item));
}

// A check's thread does not wait for the window to show its cells: it notes them and tells
// the window once, and the window shows them as the run's results then hold them.
void ShowRowCell(int row, int cell) {
    if (cell == CELL_RESULT)
        TipItem = NO_ITEM; // the tip takes the row's new advice at the pointer's next move
    if (GetWindowThreadProcessId(ResultList, nullptr) == GetCurrentThreadId()) {
        ShowCell(row, cell);
        return;
    }
    std::lock_guard<std::mutex> hold(CellsLock);
    const bool told = !ChangedCells.empty();
    ChangedCells.insert({row, cell});
    if (!told && !PostMessageW(MainWindow, WM_CELLS_PENDING, 0, 0))
        ChangedCells.clear(); // the window is gone
}

void ShowPendingCells() {
    std::set<std::pair<int, int>> changed;
    {
        std::lock_guard<std::mutex> hold(CellsLock);
        changed.swap(ChangedCells);
    }
    for (const auto& [row, cell] : changed)
        ShowCell(row, cell);
}

std::wstring RowCellText(int row, int cell) {
    return CellText(ItemOfRow(row), cell);
}
