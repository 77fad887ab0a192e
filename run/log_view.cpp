// The status bar and the log pane. Lines come from any thread; the pane is cheap to write
// to: the window thread is told once per batch and appends every line written since, and the
// pane repaints once when the window is idle instead of after every line. A burst of lines (a
// server flooding replies) thus costs one append, and the window's timers and notifications
// keep their turn.
#include "run/log_view.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "results/result_sink.h"

#include <richedit.h>

#include <atomic>
#include <vector>

namespace {

// True from the first line of a batch until the window thread takes the batch.
std::atomic<bool> BatchPosted;

// Window thread only: how many of the run's lines the pane has taken, and the row whose
// lines the pane shows instead of the whole log.
constexpr int WHOLE_LOG = -1;
size_t TakenLines;
int ShownRow = WHOLE_LOG;

constexpr wchar_t BACK_LINK[] = L"返回全部日志";

// The bar holds one line: the line end would be drawn as boxes.
void SetStatusText(const std::wstring& line) {
    const size_t end = line.find_last_not_of(L"\r\n");
    SetWindowTextW(StatusBar, line.substr(0, end == std::wstring::npos ? 0 : end + 1).c_str());
}

bool LogViewIsLive() {
    return LogView && IsWindow(LogView);
}

// True when the pane shows its last line: new lines then keep it at the end.
bool LogViewShowsItsEnd(LONG end) {
    POINTL last = {};
    SendMessageW(LogView, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), end);
    RECT view;
    SendMessageW(LogView, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
    return last.y < view.bottom;
}

LONG LogViewLength() {
    GETTEXTLENGTHEX length = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<LONG>(
        SendMessageW(LogView, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0));
}

void SelectInLogView(LONG start, LONG end) {
    CHARRANGE range = {start, end};
    SendMessageW(LogView, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void SetLinkFormat(LONG start, LONG end, bool link) {
    CHARFORMATW format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_LINK | CFM_UNDERLINE | CFM_COLOR;
    format.dwEffects = link ? CFE_LINK | CFE_UNDERLINE : CFE_AUTOCOLOR;
    format.crTextColor = RGB(0, 0, 255);
    SelectInLogView(start, end);
    SendMessageW(LogView, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Empties the pane; what comes next must not take the format of the link back.
void ClearLogView() {
    SetWindowTextW(LogView, L"");
    SetLinkFormat(0, 0, false);
}

// A row's view opens with its link back to the whole log, at the top.
void ShowBackLink() {
    SetLinkFormat(0, static_cast<LONG>(std::size(BACK_LINK) - 1), true);
    SelectInLogView(0, 0);
    SendMessageW(LogView, WM_VSCROLL, SB_TOP, 0);
}

// The lines written for one row, or all of them.
std::wstring TextOfLines(const std::vector<ShownLine>& lines, int row) {
    std::wstring text;
    for (const ShownLine& line : lines)
        if (row == WHOLE_LOG || line.row == row)
            text += line.text;
    return text;
}

} // namespace

// The text goes in at the end whatever the user did in the pane: a caret or selection of
// theirs is put back afterwards (a caret at the end moves on with the text), and the pane
// follows the new lines only when it showed the end before.
void AppendToLogView(const std::wstring& text) {
    CHARRANGE kept = {};
    SendMessageW(LogView, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    const LONG end = LogViewLength();
    const bool follow = LogViewShowsItsEnd(end);
    const LRESULT firstVisible = SendMessageW(LogView, EM_GETFIRSTVISIBLELINE, 0, 0);
    // Drawing is held back while the text goes in and scrolls; the pane is repainted once,
    // when the window has nothing else to do.
    SendMessageW(LogView, WM_SETREDRAW, FALSE, 0);
    SelectInLogView(end, end);
    SendMessageW(LogView, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    if (kept.cpMin != end || kept.cpMax != end)
        SelectInLogView(kept.cpMin, kept.cpMax);
    const LRESULT nowVisible = SendMessageW(LogView, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT lines = SendMessageW(LogView, EM_GETLINECOUNT, 0, 0);
    SendMessageW(LogView, EM_LINESCROLL, 0, follow ? lines : firstVisible - nowVisible);
    SendMessageW(LogView, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(LogView, nullptr, FALSE);
}

void ShowLogLine(unsigned flags, int, const std::wstring& shown) {
    if (flags & LOG_STAMP)
        SetStatusText(shown);
    if (LogViewIsLive() && !BatchPosted.exchange(true) &&
        !PostMessageW(MainWindow, WM_LOG_PENDING, 0, 0))
        BatchPosted = false; // the next line tries again
}

// The pane shows the whole log, or only the lines of the row it shows. The batch is taken
// before its lines are read: a line written meanwhile posts the next batch.
void ShowPendingLogLines() {
    BatchPosted = false;
    const std::vector<ShownLine> lines = ShownLinesFrom(TakenLines);
    TakenLines += lines.size();
    const std::wstring text = TextOfLines(lines, ShownRow);
    if (!text.empty() && LogViewIsLive())
        AppendToLogView(text);
}

void ShowRowInLogView(int row) {
    if (row == ROW_NONE || !LogViewIsLive())
        return;
    const std::vector<ShownLine> lines = ShownLinesFrom(0);
    const std::wstring text = TextOfLines(lines, row);
    if (text.empty())
        return;
    TakenLines = lines.size();
    ShownRow = row;
    ClearLogView();
    AppendToLogView(std::wstring(BACK_LINK) + L"\r\n" + text);
    ShowBackLink();
}

void ShowWholeLog() {
    if (ShownRow == WHOLE_LOG || !LogViewIsLive())
        return;
    const std::vector<ShownLine> lines = ShownLinesFrom(0);
    TakenLines = lines.size();
    ShownRow = WHOLE_LOG;
    ClearLogView();
    AppendToLogView(TextOfLines(lines, WHOLE_LOG));
}

void ResetLogView() {
    BatchPosted = false; // a batch posted before now may never arrive (a destroyed window)
    TakenLines = 0;
    const bool showedRow = ShownRow != WHOLE_LOG;
    ShownRow = WHOLE_LOG;
    if (!LogViewIsLive())
        return;
    SetWindowTextW(LogView, L"");
    if (showedRow)
        SetLinkFormat(0, 0, false); // the new run's lines must not take the link's format
}
