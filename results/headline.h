// The run's headline: one sentence that says what matters most, from the rows' verdicts and
// causes, correlating rows where that tells more than each alone. Platform-free.
#pragma once

#include "results/causes.h"

#include <string>
#include <vector>

// A check row's verdict as the headline reads it.
struct RowFinding {
    int row;               // row id
    std::u16string result; // the result cell, e.g. "未通过(0/2)"; empty when the run set none
    RowCause cause;
};

// How the run's look-ups of the maker's host names went.
struct NameLookups {
    unsigned tried;
    unsigned resolved;
};

// "检测完成，未发现问题" when no row failed, warned or noted (with the number of rows that
// could not be checked or have no verdict, if any; "检测未完成" when no row has one); else
// "发现N个问题：" with the most important cause found and its next step. N counts the rows
// that failed, warned or noted.
std::u16string RunHeadline(const std::vector<RowFinding>& rows, NameLookups names);

// The most important cause among the rows that failed, warned or noted, or found across rows
// (no network, UDP blocked); CAUSE_NONE when there is none.
RowCause HeadlineCause(const std::vector<RowFinding>& rows, NameLookups names);
