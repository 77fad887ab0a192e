// The text side of the log: time stamps, masked addresses, the store of report lines and the
// report layout. Platform-free; the Windows sink formats lines and hands them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Lines kept for the report, each with the row it was first written for. std::u16string
// compares its code units as unsigned 16-bit values, which is the order the report needs.
using ReportLineMap = std::map<std::u16string, int>;

constexpr size_t LOG_LINE_CHARS = 8192;    // line buffer, terminator included
constexpr size_t QQ_TEXT_CHARS = 31;       // longest QQ text in the report
constexpr size_t PROBLEM_TEXT_CHARS = 500; // longest problem text: all the field holds

struct LogTime {
    int year; // full year, e.g. 2026
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// "[yy-mm-dd hh:mm:ss] ": 20 characters for every year of this century.
std::u16string FormatLogStamp(const LogTime& time);

// A line whose text did not fit the line buffer, as it is kept: cut to LOG_LINE_CHARS - 1
// characters, the last of them the line end that closes `format` (CR LF, LF or CR), so that
// the next line does not run on after it. A surrogate pair is never split by the cut.
std::u16string CutLogLine(const std::u16string& text, const std::u16string& format);

// The line with the text from its first dot to its third dot replaced by ".xxx.xxx", or an
// empty string when the line holds fewer than three dots.
std::u16string MaskFirstAddress(const std::u16string& line);

// Keeps a row-tagged line (the first row wins for a repeated text) and counts its bytes
// whether or not it was new: the count sizes the report buffer.
void StoreReportLine(ReportLineMap& lines, uint64_t& reportBytes, const std::u16string& line,
                     int row);

// Text from outside the program (configuration and registry values, paths, server lists,
// replies, host names) as a log line shows it: every control character (C0, DEL and C1) as
// "\xNN" and the line and paragraph separators as "\u2028" and "\u2029", so that one value
// is always one line and no value can write a line of its own.
std::u16string EscapeControlChars(const std::u16string& text);

// The stored lines of one row, in report order.
std::vector<std::u16string> LinesOfRow(const ReportLineMap& lines, int row);

// Size of the zero-filled buffer the report is assembled in.
size_t ReportBufferSize(uint64_t reportBytes);

// Lays the report out as UTF-16LE bytes: the stored lines back to back, then
// "QQ:" qq CR LF "Feedback:" problem CR LF, the two texts cut to their limits.
// Writes at most `capacity` bytes and returns the number written.
size_t AssembleReport(const ReportLineMap& lines, const std::u16string& qq,
                      const std::u16string& problem, uint8_t* buffer, size_t capacity);
