// The results of the check run, owned in one place: every log line as it is shown, the lines
// kept for the report under their rows, and the result, details and repair cells of each
// row. The checks write here; the window and the /json writer read here. Whoever shows the
// results (the window) registers a presenter, which is told of every new line and cell.
#pragma once

#include "results/causes.h"
#include "results/log_rows.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Told of what the current run writes. Each may be null; each may be called on the worker
// thread and on the window thread, never with the sink's lock held.
struct ResultPresenter {
    // A line was written: `shown` is its text as displayed (masked when asked).
    void (*showLine)(unsigned flags, int row, const std::wstring& shown);
    // A result, details or repair cell of a row changed; RowCell gives its text.
    void (*showCell)(int row, int cell);
    // A line asked for the report to be sent (LOG_SEND), after it was written.
    void (*sendReport)();
};

void SetResultPresenter(const ResultPresenter& presenter);

// Writes one line. `format` follows the Windows C run-time's wide printf rules (%s takes a
// wide string) and carries its own "\r\n". A replaced run's worker writes nothing.
void WriteLog(unsigned flags, int row, const wchar_t* format, ...);

// Text from outside the program as a line shows it (see log_text.h): pass every such value
// through it before it goes into a line, so that it can never make a line of its own.
std::wstring EscapeControlChars(const std::wstring& text);

// Sets a result, details or repair cell of a row (row id, not list item). A replaced run's
// worker sets nothing. A result set here has no cause: checks give theirs with SetRowVerdict.
void SetRowCell(int row, int cell, const wchar_t* text);

// Sets the row's result cell and the cause the check found for it, where the check decides:
// CAUSE_NONE for a pass. A replaced run's worker sets nothing.
void SetRowVerdict(int row, const wchar_t* result, RowCause cause);

// The cause of the row's verdict in this run.
RowCause RowCauseOf(int row);

// The check of these rows starts now: each row's duration runs until its first verdict.
void NoteCheckStarted(std::initializer_list<int> rows);

// Milliseconds from the row's check start to its first verdict; -1 without either.
long long RowDurationMs(int row);

// A look-up of one of the maker's host names ended: resolved, or failed or timed out.
void NoteNameLookup(bool resolved);

// The row's cause and next step as "详情" and the tooltip show them; empty for a row without
// a cause.
std::wstring RowAdviceText(int row);

// The run's headline from the rows' verdicts and causes (and the name look-ups).
std::wstring RunHeadlineText();

// The text of a result, details or repair cell; empty for a cell this run did not set.
std::wstring RowCell(int row, int cell);

// A line of the run as it was shown, with the row it was written for.
struct ShownLine {
    int row;
    std::wstring text;
};

// At most `count` lines of the run from the given index on, in the order they were written.
std::vector<ShownLine> ShownLinesFrom(size_t first, size_t count);

// How many lines the run has written so far.
size_t ShownLineCount();

// The run's log as shown, and the shown lines of one row (as its "详情" shows them).
std::wstring WholeShownLog();
std::wstring ShownLogOfRow(int row);

// The lines kept for the report under one row, in report order, unmasked.
std::vector<std::wstring> StoredLinesOfRow(int row);

// The report: the stored lines and the two feedback texts, as UTF-16LE bytes in a block from
// the process heap that the caller frees. Null when memory runs out.
uint8_t* AssembleStoredReport(const std::wstring& qq, const std::wstring& problem, size_t* bytes);

// Forgets the previous run: its lines, the report's store and every row's cells (the
// presenter is told of each cell). Window thread, at the start of a run, after the previous
// run's worker was retired.
void ResetRunResults();
