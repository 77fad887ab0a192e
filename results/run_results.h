// The results of one check run as data: each check row's verdict word and status, the exit
// code they add up to, and the JSON document a /json run writes. Platform-free.
#pragma once

#include "results/causes.h"
#include "results/log_text.h"

#include <optional>
#include <string>
#include <vector>

// One check row as the list shows it, with its lines as "详情" shows them.
struct RowResult {
    int item; // the row's index in the list
    std::u16string name;
    std::u16string importance;
    std::u16string result; // the result cell, e.g. "通过(2/2)"; empty when this run set none
    std::u16string repair;
    std::vector<std::u16string> lines;
    RowCause cause;       // what the run found, CAUSE_NONE for a row that passed
    long long durationMs; // from the check's start to the row's verdict; -1 without one
};

// What became of the report of a run that was asked to send it.
struct ReportUpload {
    bool sent;              // the report server took it
    std::u16string savedTo; // the full path it was kept under; empty when none was kept
};

struct RunResults {
    std::string version;  // the file version, e.g. "1.0.0.0"
    std::string started;  // ISO 8601 local time with its offset
    std::string finished; // likewise
    std::u16string headline;
    std::vector<RowResult> rows;
    std::vector<std::u16string> log;    // every line of the log, without its line end
    std::optional<ReportUpload> upload; // absent when the run was not asked to send its report
};

// "pass" for 通过, "warn" for 警示, "note" for 提示, "unknown" for 无法检测 (the check could
// not be made), "none" for an empty cell and "fail" for anything else: the words the list
// colours, read from the same first two characters.
const char* RowStatus(const std::u16string& result);

// 2 when a row failed; else 1 when a row warns, notes, could not be checked or was not set
// (it verified nothing); 0 only when every row passed.
int RunExitCode(const std::vector<RowResult>& rows);

// "2026-12-16T17:45:00+08:00"; the offset is local time minus UTC, in minutes.
std::string FormatIsoLocalTime(const LogTime& time, int offsetMinutes);

// The text cut at every CR LF (a lone CR or LF also ends a line); a last line end opens no
// further line.
std::vector<std::u16string> SplitLogLines(const std::u16string& text);

// UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8OfText(const std::u16string& text);

// The whole document, UTF-8, indented; a lone surrogate becomes U+FFFD. "upload" is null
// unless the run was asked to send its report, else {"sent": bool, "saved_to": path or null}.
std::string RunResultsJson(const RunResults& results, int exitCode);
