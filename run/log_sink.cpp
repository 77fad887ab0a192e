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

std::mutex PendingLock;   // guards PendingText
std::wstring PendingText; // lines not yet in the pane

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
    _vsnwprintf(buffer + stamp.size(), LOG_LINE_CHARS - 1 - stamp.size(), format, args);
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
void QueueForLogView(const std::wstring& text) {
    bool first;
    {
        std::lock_guard<std::mutex> hold(PendingLock);
        if (!RunIsCurrent())
            return;
        first = PendingText.empty();
        PendingText += text;
    }
    if (first)
        PostMessageW(MainWindow, WM_LOG_PENDING, 0, 0);
}

std::wstring TakePendingText() {
    std::lock_guard<std::mutex> hold(PendingLock);
    std::wstring text;
    text.swap(PendingText);
    return text;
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

void AppendToLogView(const std::wstring& text) {
    DWORD start = 0, end = 0;
    SendMessageW(LogView, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    if (start != end)
        return; // the user is selecting text: leave the pane alone
    // Drawing is held back while the text goes in and scrolls; the pane is repainted once,
    // when the window has nothing else to do.
    SendMessageW(LogView, WM_SETREDRAW, FALSE, 0);
    const LRESULT before = SendMessageW(LogView, EM_GETLINECOUNT, 0, 0);
    SendMessageW(LogView, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const LRESULT after = SendMessageW(LogView, EM_GETLINECOUNT, 0, 0);
    SendMessageW(LogView, EM_LINESCROLL, 0, after - before);
    SendMessageW(LogView, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(LogView, nullptr, FALSE);
}

void ShowPendingLogLines() {
    const std::wstring text = TakePendingText();
    if (!text.empty() && LogView && IsWindow(LogView))
        AppendToLogView(text);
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
    if (LogView && IsWindow(LogView))
        QueueForLogView(display);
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
    TakePendingText();
    std::lock_guard<std::mutex> hold(ReportLock);
    ReportLines.clear();
    ReportBytes = 0;
}
