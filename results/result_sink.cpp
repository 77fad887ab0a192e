// WriteLog, the row cells and the stores they fill. Runs on the worker thread and on the
// user-interface thread; the stores are guarded by one lock, which is never held while the
// presenter runs (it sends messages to the window and uploads the report, and the upload
// comes back into WriteLog).
#include "results/result_sink.h"

#include "results/headline.h"
#include "results/log_text.h"
#include "results/run_number.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <mutex>

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

constexpr int ROW_CELLS = 3; // result, details, repair
using RowCells = std::array<std::wstring, ROW_CELLS>;

// What the run found for a row beyond its cells: the cause of its verdict and when its check
// started and its first verdict came.
struct RowFacts {
    RowCause cause;
    bool started;
    bool decided;
    DWORD startTick;
    DWORD verdictTick;
};

ResultPresenter Presenter;

// Guards everything below. A replaced run's worker is refused under it, and the next run's
// reset takes it after retiring the old run: a line or cell of the old run is either cleared
// by the reset or never stored.
std::mutex ResultLock;
ReportLineMap ReportLines;
uint64_t ReportBytes;
std::vector<ShownLine> RunLog;
std::array<RowCells, ROW_SECURITY + 1> Cells;
std::array<RowFacts, ROW_SECURITY + 1> Facts;
NameLookups Lookups;

std::u16string ToU16(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

std::u16string ToU16(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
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

// False for a line of a replaced run's worker, which is dropped.
bool StoreLine(int row, const std::u16string& line, const std::wstring& shown) {
    std::lock_guard<std::mutex> hold(ResultLock);
    if (!RunIsCurrent())
        return false;
    if (row != ROW_NONE)
        StoreReportLine(ReportLines, ReportBytes, line, row);
    RunLog.push_back({row, shown});
    return true;
}

// The cells a check writes; the name and importance are the list's fixed texts.
RowCells* CellsOfRow(int row) {
    return row >= ROW_VERSION && row <= ROW_SECURITY ? &Cells[row] : nullptr;
}

int CellIndex(int cell) {
    return cell >= CELL_RESULT && cell <= CELL_REPAIR ? cell - CELL_RESULT : -1;
}

bool StoreCell(int row, int cell, const wchar_t* text, RowCause cause) {
    std::lock_guard<std::mutex> hold(ResultLock);
    RowCells* cells = CellsOfRow(row);
    if (!cells || CellIndex(cell) < 0 || !RunIsCurrent())
        return false;
    (*cells)[CellIndex(cell)] = text;
    if (cell == CELL_RESULT) {
        RowFacts& facts = Facts[row];
        facts.cause = cause;
        if (!facts.decided) {
            facts.decided = true;
            facts.verdictTick = GetTickCount();
        }
    }
    return true;
}

} // namespace

void SetResultPresenter(const ResultPresenter& presenter) {
    Presenter = presenter;
}

void WriteLog(unsigned flags, int row, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::u16string line = FormatLine(flags, format, args);
    va_end(args);
    const std::u16string masked = (flags & LOG_MASK_IP) ? MaskFirstAddress(line) : u"";
    const std::wstring shown = ToWide(masked.empty() ? line : masked);

    const bool current = StoreLine(row, line, shown);
    if (current && Presenter.showLine)
        Presenter.showLine(flags, row, shown);
    OutputDebugStringW(ToWide(line).c_str());
    if ((flags & LOG_SEND) && Presenter.sendReport)
        Presenter.sendReport();
}

std::wstring EscapeControlChars(const std::wstring& text) {
    return ToWide(EscapeControlChars(ToU16(text)));
}

void SetRowCell(int row, int cell, const wchar_t* text) {
    if (StoreCell(row, cell, text, CAUSE_NONE) && Presenter.showCell)
        Presenter.showCell(row, cell);
}

void SetRowVerdict(int row, const wchar_t* result, RowCause cause) {
    if (StoreCell(row, CELL_RESULT, result, cause) && Presenter.showCell)
        Presenter.showCell(row, CELL_RESULT);
}

RowCause RowCauseOf(int row) {
    std::lock_guard<std::mutex> hold(ResultLock);
    return CellsOfRow(row) ? Facts[row].cause : CAUSE_NONE;
}

void NoteCheckStarted(std::initializer_list<int> rows) {
    const DWORD now = GetTickCount();
    std::lock_guard<std::mutex> hold(ResultLock);
    if (!RunIsCurrent())
        return;
    for (const int row : rows)
        if (CellsOfRow(row))
            Facts[row] = {Facts[row].cause, true, false, now, 0};
}

long long RowDurationMs(int row) {
    std::lock_guard<std::mutex> hold(ResultLock);
    if (!CellsOfRow(row) || !Facts[row].started || !Facts[row].decided)
        return -1;
    return static_cast<DWORD>(Facts[row].verdictTick - Facts[row].startTick); // wrap-safe
}

void NoteNameLookup(bool resolved) {
    std::lock_guard<std::mutex> hold(ResultLock);
    if (!RunIsCurrent())
        return;
    ++Lookups.tried;
    if (resolved)
        ++Lookups.resolved;
}

std::wstring RowAdviceText(int row) {
    return ToWide(AdviceDisplay(RowCauseOf(row)));
}

std::wstring RunHeadlineText() {
    std::vector<RowFinding> rows;
    NameLookups names;
    {
        std::lock_guard<std::mutex> hold(ResultLock);
        for (int row = ROW_VERSION; row <= ROW_SECURITY; ++row)
            rows.push_back({row, ToU16(Cells[row][CellIndex(CELL_RESULT)]), Facts[row].cause});
        names = Lookups;
    }
    return ToWide(RunHeadline(rows, names));
}

std::wstring RowCell(int row, int cell) {
    std::lock_guard<std::mutex> hold(ResultLock);
    const RowCells* cells = CellsOfRow(row);
    return cells && CellIndex(cell) >= 0 ? (*cells)[CellIndex(cell)] : std::wstring();
}

std::vector<ShownLine> ShownLinesFrom(size_t first, size_t count) {
    std::lock_guard<std::mutex> hold(ResultLock);
    if (first >= RunLog.size())
        return {};
    const size_t last = first + std::min(count, RunLog.size() - first);
    return {RunLog.begin() + first, RunLog.begin() + last};
}

size_t ShownLineCount() {
    std::lock_guard<std::mutex> hold(ResultLock);
    return RunLog.size();
}

std::wstring WholeShownLog() {
    std::lock_guard<std::mutex> hold(ResultLock);
    std::wstring text;
    for (const ShownLine& line : RunLog)
        text += line.text;
    return text;
}

std::wstring ShownLogOfRow(int row) {
    std::lock_guard<std::mutex> hold(ResultLock);
    std::wstring text;
    for (const ShownLine& line : RunLog)
        if (line.row == row)
            text += line.text;
    return text;
}

std::vector<std::wstring> StoredLinesOfRow(int row) {
    std::vector<std::u16string> lines;
    {
        std::lock_guard<std::mutex> hold(ResultLock);
        lines = LinesOfRow(ReportLines, row);
    }
    std::vector<std::wstring> wide;
    for (const auto& line : lines)
        wide.push_back(ToWide(line));
    return wide;
}

uint8_t* AssembleStoredReport(const std::wstring& qq, const std::wstring& problem, size_t* bytes) {
    std::lock_guard<std::mutex> hold(ResultLock);
    const size_t capacity = ReportBufferSize(ReportBytes);
    auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity));
    if (buffer)
        *bytes = AssembleReport(ReportLines, ToU16(qq), ToU16(problem), buffer, capacity);
    return buffer;
}

void ResetRunResults() {
    {
        std::lock_guard<std::mutex> hold(ResultLock);
        ReportLines.clear();
        ReportBytes = 0;
        RunLog.clear();
        Cells = {};
        Facts = {};
        Lookups = {};
    }
    if (!Presenter.showCell)
        return;
    for (int row = ROW_VERSION; row <= ROW_SECURITY; ++row)
        for (int cell = CELL_RESULT; cell <= CELL_REPAIR; ++cell)
            Presenter.showCell(row, cell);
}
