// The status bar and the log pane. Lines come from any thread; the window thread is told once
// per batch and shows every line written since, and the pane repaints once when the window is
// idle instead of after every line.
//
// A rich edit pays for its size, under Wine dearly: each line put in costs up to a
// millisecond on a busy machine, emptying one with SetWindowTextW grows with the square of its
// text (more than 20 s at 4,000 lines), and destroying one grows with its text too (0.7 s at
// 20,000 lines). So that no log, however long, holds the window up:
// - the pane takes at most STEP_LINES lines at a time (CUT_STEP_LINES once it is full); the
//   rest follow at the next turn of the message loop, after painting and input (a thread
//   timer);
// - it keeps the newest lines only, WHOLE_PANE_LINES of the whole log, and a line on top says
//   how many earlier ones it does not show;
// - a row's lines (详情) get a pane of their own, laid over the whole log's, so that going back
//   to the whole log only shows it again;
// - a new run gets a new, empty pane: the old one is destroyed, not emptied.
#include "run/log_view.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "results/result_sink.h"

#include <richedit.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr int WHOLE_LOG = -1;
constexpr size_t STEP_LINES = 50;
// Cutting a line from a pane's top costs a few times what adding one does: a full pane takes
// fewer lines at a time.
constexpr size_t CUT_STEP_LINES = 10;
constexpr size_t WHOLE_PANE_LINES = 1000;
constexpr size_t ROW_PANE_LINES = 300;
constexpr size_t CUT_AT_MOST_LINES = 200; // beyond, a pane is replaced rather than emptied
constexpr UINT STEP_DELAY_MS = 10;

constexpr wchar_t BACK_LINK[] = L"返回全部日志";

// True from the first line of a batch until the window thread takes the batch.
std::atomic<bool> BatchPosted;

// The latest stamped line of another thread, for the status bar: a check's thread does not
// wait for the window to show it.
std::mutex StatusLock;
std::wstring PendingStatus;
bool StatusPending;

// What a pane shows, window thread only. The pane's text is its head (a row's link back),
// then, once lines were cut from its top, the line that says how many, then its lines.
struct LogPane {
    int row = WHOLE_LOG;        // the row whose lines it shows, or the whole log
    LONG headChars = 0;         // characters of the head, which stays on top
    std::wstring advice;        // a row's cause and next step, in its head under the link
    LONG noticeChars = 0;       // characters of the line about the lines not shown
    size_t hidden = 0;          // lines of its view not shown
    std::deque<LONG> lineChars; // characters of each line it shows, oldest first
};

LogPane Whole;     // LogView, the whole log
LogPane Row;       // RowView, while it exists
HWND RowView;      // the pane of a row's lines, over LogView; null when the whole log shows
size_t TakenLines; // the run's lines the panes have taken
UINT_PTR StepTimer;

void ShowNextStep();

// The bar holds one line: the line end would be drawn as boxes.
void SetStatusText(const std::wstring& line) {
    const size_t end = line.find_last_not_of(L"\r\n");
    SetWindowTextW(StatusBar, line.substr(0, end == std::wstring::npos ? 0 : end + 1).c_str());
}

bool OnWindowThread() {
    return GetWindowThreadProcessId(StatusBar, nullptr) == GetCurrentThreadId();
}

// A stamped line of the window thread is shown at once, and is newer than any line another
// thread left for it; another thread's line waits for the window's next batch.
void ShowStatus(const std::wstring& line) {
    const bool here = OnWindowThread();
    {
        std::lock_guard<std::mutex> hold(StatusLock);
        StatusPending = !here;
        PendingStatus = here ? std::wstring() : line;
    }
    if (here)
        SetStatusText(line);
}

void ShowPendingStatus() {
    std::wstring line;
    {
        std::lock_guard<std::mutex> hold(StatusLock);
        if (!StatusPending)
            return;
        StatusPending = false;
        line.swap(PendingStatus);
    }
    SetStatusText(line);
}

bool LogViewIsLive() {
    return LogView && IsWindow(LogView);
}

// The characters a text takes in a rich edit, which keeps each CR LF as one CR.
LONG PaneChars(const std::wstring& text) {
    LONG chars = static_cast<LONG>(text.size());
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == L'\r' && text[i + 1] == L'\n')
            --chars;
    return chars;
}

std::wstring NoticeOf(size_t hidden) {
    wchar_t notice[64];
    _snwprintf(notice, std::size(notice), L"…… 前%u行未显示 ……\r\n", static_cast<unsigned>(hidden));
    notice[std::size(notice) - 1] = L'\0';
    return notice;
}

LONG PaneLength(HWND pane) {
    GETTEXTLENGTHEX length = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<LONG>(
        SendMessageW(pane, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
}

// True when the pane shows its last line: new lines then keep it at the end.
bool PaneShowsItsEnd(HWND pane, LONG end) {
    POINTL last = {};
    SendMessageW(pane, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), end);
    RECT view;
    SendMessageW(pane, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    return last.y < view.bottom;
}

void SelectInPane(HWND pane, LONG start, LONG end) {
    CHARRANGE range = {start, end};
    SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void ReplaceInPane(HWND pane, LONG start, LONG end, const std::wstring& text) {
    SelectInPane(pane, start, end);
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// A position after characters [from, to) were replaced by `inserted` characters.
LONG AfterCut(LONG position, LONG from, LONG to, LONG inserted) {
    if (position >= to)
        return position - (to - from) + inserted;
    return position > from ? from : position;
}

// Replaces characters [from, to) near the pane's top by `notice`, then adds `text` at the end,
// whatever the user did in the pane: a caret or selection of theirs stays on the text it was
// on (a caret at the end moves on with the text), and the pane follows the new lines only
// when it showed the end before; otherwise the lines the user looks at stay in view.
void ChangePane(HWND pane, LONG from, LONG to, const std::wstring& notice,
                const std::wstring& text) {
    CHARRANGE kept = {};
    SendMessageW(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    LONG end = PaneLength(pane);
    const bool keptAtEnd = kept.cpMin == end && kept.cpMax == end;
    const bool follow = PaneShowsItsEnd(pane, end);
    const LRESULT firstVisible = SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    LRESULT rowsCut = 0;
    // Drawing is held back while the text changes and scrolls; the pane is repainted once,
    // when the window has nothing else to do. A hidden pane (the whole log's, under a row's)
    // draws nothing, and is left alone: turning drawing back on sets WS_VISIBLE, which would
    // bring it back over the row's lines.
    const bool hold = (GetWindowLongW(pane, GWL_STYLE) & WS_VISIBLE) != 0;
    if (hold)
        SendMessageW(pane, WM_SETREDRAW, FALSE, 0);
    if (to > from || !notice.empty()) {
        const LRESULT rows = SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
        ReplaceInPane(pane, from, to, notice);
        rowsCut = rows - SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
        const LONG inserted = PaneChars(notice);
        kept = {AfterCut(kept.cpMin, from, to, inserted), AfterCut(kept.cpMax, from, to, inserted)};
        end = end - (to - from) + inserted;
    }
    ReplaceInPane(pane, end, end, text);
    if (!keptAtEnd)
        SelectInPane(pane, kept.cpMin, kept.cpMax);
    const LRESULT nowVisible = SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT rows = SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
    SendMessageW(pane, EM_LINESCROLL, 0, follow ? rows : firstVisible - rowsCut - nowVisible);
    if (!hold)
        return;
    SendMessageW(pane, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(pane, nullptr, FALSE);
}

// Adds lines at the pane's end and cuts the oldest from its top beyond `limit` (lines beyond
// it among the new ones are never put in).
void AddToPane(HWND pane, LogPane& shown, const std::vector<const ShownLine*>& lines,
               size_t limit) {
    const size_t skipped = lines.size() > limit ? lines.size() - limit : 0;
    std::wstring text;
    for (size_t i = skipped; i < lines.size(); ++i) {
        text += lines[i]->text;
        shown.lineChars.push_back(PaneChars(lines[i]->text));
    }
    LONG cutChars = 0;
    size_t cut = 0;
    for (; shown.lineChars.size() > limit; ++cut) {
        cutChars += shown.lineChars.front();
        shown.lineChars.pop_front();
    }
    const LONG from = shown.headChars;
    if (skipped + cut == 0) {
        ChangePane(pane, from, from, std::wstring(), text);
        return;
    }
    shown.hidden += skipped + cut;
    const std::wstring notice = NoticeOf(shown.hidden);
    ChangePane(pane, from, from + shown.noticeChars + cutChars, notice, text);
    shown.noticeChars = PaneChars(notice);
}

// A new, empty pane over `place`'s rectangle and right after it among the controls (which is
// the tab order too); null if it could not be created.
HWND NewPaneAt(HWND place, UINT showFlag) {
    HWND pane = CreateLogPane();
    if (!pane)
        return nullptr;
    RECT rect;
    GetWindowRect(place, &rect);
    MapWindowPoints(nullptr, MainWindow, reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(pane, place, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOACTIVATE | showFlag);
    return pane;
}

// A new, empty pane where `old` was, in its place among the controls, visible and focused as
// it was; `old` is destroyed. Destroying a rich edit costs far less than emptying it.
HWND ReplacePane(HWND old) {
    HWND pane = NewPaneAt(old, IsWindowVisible(old) ? SWP_SHOWWINDOW : 0);
    if (!pane)
        return old;
    const bool focused = GetFocus() == old;
    DestroyWindow(old);
    if (focused)
        SetFocus(pane);
    return pane;
}

VOID CALLBACK OnStepTimer(HWND, UINT, UINT_PTR, DWORD) {
    ShowNextStep();
}

void ScheduleNextStep() {
    if (!StepTimer)
        StepTimer = SetTimer(nullptr, 0, STEP_DELAY_MS, OnStepTimer);
}

void CancelNextStep() {
    if (StepTimer)
        KillTimer(nullptr, StepTimer);
    StepTimer = 0;
}

// Lines that the whole log's pane would cut at once are not put in at all: only the newest
// go in, and what the pane shows is cut, or, when that is much, the pane is replaced (a
// rich edit is destroyed far faster than it is emptied). While a row's lines are shown, every
// line is taken in turn, for the row's pane.
void SkipWholeBacklog(size_t total) {
    if (RowView || total - TakenLines <= WHOLE_PANE_LINES)
        return;
    const size_t first = total - WHOLE_PANE_LINES;
    Whole.hidden += Whole.lineChars.size() + (first - TakenLines);
    TakenLines = first;
    const std::wstring notice = NoticeOf(Whole.hidden);
    if (Whole.lineChars.size() > CUT_AT_MOST_LINES) {
        LogView = ReplacePane(LogView);
        ChangePane(LogView, 0, 0, notice, std::wstring());
    } else {
        LONG shown = Whole.noticeChars;
        for (const LONG chars : Whole.lineChars)
            shown += chars;
        ChangePane(LogView, 0, shown, notice, std::wstring());
    }
    Whole.lineChars.clear();
    Whole.noticeChars = PaneChars(notice);
}

// Takes the next lines of the run, at most STEP_LINES, into the panes.
void ShowNextStep() {
    CancelNextStep();
    BatchPosted = false;
    ShowPendingStatus();
    if (!LogViewIsLive())
        return;
    SkipWholeBacklog(ShownLineCount());
    const bool full = Whole.lineChars.size() + STEP_LINES > WHOLE_PANE_LINES ||
                      (RowView && Row.lineChars.size() + STEP_LINES > ROW_PANE_LINES);
    const std::vector<ShownLine> lines =
        ShownLinesFrom(TakenLines, full ? CUT_STEP_LINES : STEP_LINES);
    TakenLines += lines.size();
    std::vector<const ShownLine*> whole;
    std::vector<const ShownLine*> ofRow;
    for (const ShownLine& line : lines) {
        whole.push_back(&line);
        if (RowView && line.row == Row.row)
            ofRow.push_back(&line);
    }
    if (!whole.empty())
        AddToPane(LogView, Whole, whole, WHOLE_PANE_LINES);
    if (!ofRow.empty())
        AddToPane(RowView, Row, ofRow, ROW_PANE_LINES);
    if (ShownLineCount() > TakenLines)
        ScheduleNextStep();
}

void SetLinkFormat(HWND pane, LONG start, LONG end) {
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_LINK | CFM_UNDERLINE | CFM_COLOR;
    format.dwEffects = CFE_LINK | CFE_UNDERLINE;
    format.crTextColor = RGB(0, 0, 255);
    SelectInPane(pane, start, end);
    SendMessageW(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// The lines under a row's link back: its cause and next step, none for a row without a
// problem.
std::wstring AdviceLines(int row) {
    const std::wstring advice = RowAdviceText(row);
    return advice.empty() ? advice : advice + L"\r\n";
}

// A row's pane opens with its head: the link back to the whole log, at the top, then the
// row's cause and next step.
void ShowHead(HWND pane) {
    Row.advice = AdviceLines(Row.row);
    ChangePane(pane, 0, 0, std::wstring(), std::wstring(BACK_LINK) + L"\r\n" + Row.advice);
    SetLinkFormat(pane, 0, static_cast<LONG>(std::size(BACK_LINK) - 1));
    Row.headChars = PaneLength(pane);
}

// The row's pane, new and empty, over the whole log's.
HWND NewRowPane() {
    return RowView ? ReplacePane(RowView) : NewPaneAt(LogView, 0);
}

void CloseRowPane() {
    if (!RowView)
        return;
    const bool focused = GetFocus() == RowView;
    ShowWindow(LogView, SW_SHOW);
    DestroyWindow(RowView);
    RowView = nullptr;
    Row = LogPane();
    if (focused)
        SetFocus(LogView);
}

} // namespace

void ShowLogLine(unsigned flags, int, const std::wstring& shown) {
    if (flags & LOG_STAMP)
        ShowStatus(shown);
    if (LogViewIsLive() && !BatchPosted.exchange(true) &&
        !PostMessageW(MainWindow, WM_LOG_PENDING, 0, 0))
        BatchPosted = false; // the next line tries again
}

void ShowPendingLogLines() {
    if (!StepTimer)
        ShowNextStep();
}

void ShowRowInLogView(int row) {
    if (row == ROW_NONE || !LogViewIsLive())
        return;
    std::vector<const ShownLine*> ofRow;
    const std::vector<ShownLine> lines = ShownLinesFrom(0, TakenLines);
    for (const ShownLine& line : lines)
        if (line.row == row)
            ofRow.push_back(&line);
    if (ofRow.empty())
        return;
    HWND pane = NewRowPane();
    if (!pane)
        return;
    RowView = pane;
    Row = LogPane();
    Row.row = row;
    ShowHead(pane);
    AddToPane(pane, Row, ofRow, ROW_PANE_LINES);
    SelectInPane(pane, 0, 0);
    SendMessageW(pane, WM_VSCROLL, SB_TOP, 0);
    const bool focused = GetFocus() == LogView;
    ShowWindow(pane, SW_SHOW);
    ShowWindow(LogView, SW_HIDE);
    if (focused)
        SetFocus(pane);
}

void ShowWholeLog() {
    if (LogViewIsLive())
        CloseRowPane();
}

void RefreshRowHead(int row) {
    if (!RowView || Row.row != row)
        return;
    std::wstring advice = AdviceLines(row);
    if (advice == Row.advice)
        return;
    // The link's line stays; the text after it, which its line end leaves unformatted, is
    // replaced.
    const LONG from = PaneChars(std::wstring(BACK_LINK) + L"\r\n");
    ChangePane(RowView, from, Row.headChars, advice, std::wstring());
    Row.headChars += PaneChars(advice) - PaneChars(Row.advice);
    Row.advice.swap(advice);
}

void ShowRunHeadline(const std::wstring& headline) {
    {
        std::lock_guard<std::mutex> hold(StatusLock);
        StatusPending = false; // an earlier line of another thread would cover it
        PendingStatus.clear();
    }
    SetStatusText(headline);
}

bool IsLogPane(HWND window) {
    return window && (window == LogView || window == RowView);
}

void PlaceLogPanes(int x, int y, int width, int height) {
    for (HWND pane : {LogView, RowView})
        if (pane && IsWindow(pane))
            MoveWindow(pane, x, y, width, height, TRUE);
}

void ResetLogView() {
    BatchPosted = false; // a batch posted before now may never arrive (a destroyed window)
    CancelNextStep();
    TakenLines = 0;
    const bool used = !Whole.lineChars.empty() || Whole.hidden > 0;
    Whole = LogPane();
    CloseRowPane();
    if (!LogViewIsLive())
        return;
    if (used || PaneLength(LogView) > 0)
        LogView = ReplacePane(LogView);
}
