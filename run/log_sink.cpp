// WriteLog and the store of report lines it keeps. Runs on the worker thread and on the
// user-interface thread; the store is guarded by one lock, which is never held while a
// message is sent or the report is uploaded (both may come back into WriteLog).
// The log pane is cheap to write to: lines are queued and shown by the window thread in
// batches, whatever thread wrote them, and the pane repaints once when the window is idle
// instead of after every line. A burst of lines (a server flooding replies) thus costs one
// append, and the window's timers and notifications keep their turn.
#include "run/log_sink.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "report/report_sending.h"
#include "run/check_run.h"
#include "run/log_text.h"

#include <richedit.h>

#include <cstdarg>
#include <mutex>

bool ReportSent;

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

std::mutex ReportLock; // guards ReportLines and ReportBytes
ReportLineMap ReportLines;
uint64_t ReportBytes;

// A line as the pane shows it (masked), with the row it was written for.
struct ShownLine {
    int row;
    std::wstring text;
};

std::mutex PendingLock;              // guards PendingLines
std::vector<ShownLine> PendingLines; // lines not yet in the pane

// Window thread only: every line of the run as the pane shows it, in the order written, and
// the row whose lines the pane shows instead of the whole log.
constexpr int WHOLE_LOG = -1;
std::vector<ShownLine> RunLog;
int ShownRow = WHOLE_LOG;

constexpr wchar_t BACK_LINK[] = L"返回全部日志";

std::u16string ToU16(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

std::wstring ToWide(const std::u16string& text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

std::u16string CurrentStamp() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return FormatLogStamp(
        {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

// Stamp and message together, cut to the line buffer.
std::u16string FormatLine(unsigned flags, const wchar_t* format, va_list args) {
    wchar_t buffer[LOG_LINE_CHARS] = {};
    const std::u16string stamp = (flags & LOG_STAMP) ? CurrentStamp() : std::u16string();
    stamp.copy(reinterpret_cast<char16_t*>(buffer), stamp.size());
    // The Windows run-time's own formatter: %s takes a wide string here. It writes no
    // terminator when it cuts; the zero-filled last character stays one.
    const int written =
        _vsnwprintf(buffer + stamp.size(), LOG_LINE_CHARS - 1 - stamp.size(), format, args);
    // A cut line keeps its line end: otherwise the next line would run on after it.
    if (written < 0)
        return CutLogLine(ToU16(buffer), ToU16(format));
    return ToU16(buffer);
}

// A worker whose run was replaced stores nothing. Checked under the lock that the next run's
// reset takes after retiring the old run: a line is either cleared by the reset or dropped.
void StoreLine(const std::u16string& line, int row) {
    std::lock_guard<std::mutex> hold(ReportLock);
    if (RunIsCurrent())
        StoreReportLine(ReportLines, ReportBytes, line, row);
}

std::wstring ControlText(HWND control, int maxChars) {
    std::wstring text(maxChars, L'\0');
    text.resize(GetWindowTextW(control, &text[0], maxChars + 1));
    return text;
}

// Assembles the stored lines and the feedback fields and uploads them.
void SendReport() {
    size_t length = 0;
    if (uint8_t* report = AssembleCurrentReport(&length))
        StartReportUpload(report, length);
}

// The bar holds one line: the line end would be drawn as boxes.
void SetStatusText(const std::wstring& line) {
    const size_t end = line.find_last_not_of(L"\r\n");
    SetWindowTextW(StatusBar, line.substr(0, end == std::wstring::npos ? 0 : end + 1).c_str());
}

// Lines wait for the window thread, which is told once per batch.
// Like the report store, the queue takes no line of a replaced run.
void QueueForLogView(int row, const std::wstring& text) {
    bool first;
    {
        std::lock_guard<std::mutex> hold(PendingLock);
        if (!RunIsCurrent())
            return;
        first = PendingLines.empty();
        PendingLines.push_back({row, text});
    }
    if (first)
        PostMessageW(MainWindow, WM_LOG_PENDING, 0, 0);
}

std::vector<ShownLine> TakePendingLines() {
    std::lock_guard<std::mutex> hold(PendingLock);
    std::vector<ShownLine> lines;
    lines.swap(PendingLines);
    return lines;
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

} // namespace

uint8_t* AssembleCurrentReport(size_t* bytes) {
    const std::wstring qq = ControlText(QqEdit, QQ_TEXT_CHARS);
    const std::wstring problem = ControlText(ProblemEdit, PROBLEM_TEXT_CHARS);
    std::lock_guard<std::mutex> hold(ReportLock);
    const size_t capacity = ReportBufferSize(ReportBytes);
    auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity));
    if (buffer)
        *bytes = AssembleReport(ReportLines, ToU16(qq.c_str()), ToU16(problem.c_str()), buffer,
                                capacity);
    return buffer;
}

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

// The pane shows the whole log, or only the lines of the row it shows.
void ShowPendingLogLines() {
    std::vector<ShownLine> lines = TakePendingLines();
    std::wstring text;
    for (ShownLine& line : lines) {
        if (ShownRow == WHOLE_LOG || line.row == ShownRow)
            text += line.text;
        RunLog.push_back(std::move(line));
    }
    if (!text.empty() && LogViewIsLive())
        AppendToLogView(text);
}

std::wstring WholeShownLog() {
    std::wstring text;
    for (const ShownLine& line : RunLog)
        text += line.text;
    return text;
}

std::wstring ShownLogOfRow(int row) {
    std::wstring text;
    for (const ShownLine& line : RunLog)
        if (line.row == row)
            text += line.text;
    return text;
}

void ShowRowInLogView(int row) {
    if (row == ROW_NONE || !LogViewIsLive())
        return;
    ShowPendingLogLines();
    const std::wstring text = ShownLogOfRow(row);
    if (text.empty())
        return;
    ShownRow = row;
    ClearLogView();
    AppendToLogView(std::wstring(BACK_LINK) + L"\r\n" + text);
    ShowBackLink();
}

void ShowWholeLog() {
    if (ShownRow == WHOLE_LOG || !LogViewIsLive())
        return;
    ShowPendingLogLines();
    ShownRow = WHOLE_LOG;
    ClearLogView();
    AppendToLogView(WholeShownLog());
}

void WriteLog(unsigned flags, int row, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::u16string line = FormatLine(flags, format, args);
    va_end(args);
    const std::u16string masked = (flags & LOG_MASK_IP) ? MaskFirstAddress(line) : u"";
    const std::wstring display = ToWide(masked.empty() ? line : masked);

    if ((flags & LOG_STAMP) && RunIsCurrent())
        SetStatusText(display);
    if (row != ROW_NONE)
        StoreLine(line, row);
    if (LogViewIsLive())
        QueueForLogView(row, display);
    OutputDebugStringW(ToWide(line).c_str());
    if (flags & LOG_SEND)
        SendReport();
}

std::vector<std::wstring> StoredLinesOfRow(int row) {
    std::vector<std::u16string> lines;
    {
        std::lock_guard<std::mutex> hold(ReportLock);
        lines = LinesOfRow(ReportLines, row);
    }
    std::vector<std::wstring> wide;
    for (const auto& line : lines)
        wide.push_back(ToWide(line));
    return wide;
}

void ResetReportLines() {
    TakePendingLines();
    RunLog.clear();
    if (ShownRow != WHOLE_LOG && LogViewIsLive())
        SetLinkFormat(0, 0, false); // the new run's lines must not take the link's format
    ShownRow = WHOLE_LOG;
    std::lock_guard<std::mutex> hold(ReportLock);
    ReportLines.clear();
    ReportBytes = 0;
}
