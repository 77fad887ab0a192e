// The headline rule: the rows' problems counted, the most important cause named.
#include "results/headline.h"

#include "results/log_rows.h"
#include "results/run_results.h"

#include <algorithm>
#include <cstring>

namespace {

// A row is a problem only when RowStatus reads it as fail, warn or note. Pass, unknown and an
// empty result ("none") are not problems, so a row that could not be checked never adds to the
// count.
bool IsProblem(const RowFinding& finding) {
    const char* status = RowStatus(finding.result);
    return !std::strcmp(status, "fail") || !std::strcmp(status, "warn") ||
           !std::strcmp(status, "note");
}

RowCause CauseOfRow(const std::vector<RowFinding>& rows, int row) {
    for (const RowFinding& finding : rows)
        if (finding.row == row)
            return finding.cause;
    return CAUSE_NONE;
}

// Causes that only the rows together show.
RowCause CorrelatedCause(const std::vector<RowFinding>& rows, NameLookups names) {
    // Both correlated causes need the center and user rows to agree. No network also needs at
    // least one look-up tried, so it is never claimed when no look-up ran. UDP blocked needs a
    // resolved name, which shows that the network itself works.
    const RowCause center = CauseOfRow(rows, ROW_CENTER);
    const RowCause user = CauseOfRow(rows, ROW_USER);
    if (center == CAUSE_LIST_DOWNLOAD_FAILED && user == CAUSE_LIST_DOWNLOAD_FAILED &&
        names.tried > 0 && names.resolved == 0)
        return CAUSE_NO_NETWORK;
    if (center == CAUSE_CENTER_SILENT && user == CAUSE_USER_SILENT && names.resolved > 0)
        return CAUSE_UDP_BLOCKED;
    return CAUSE_NONE;
}

// Digits are inserted at the front, least significant first: 305 gives "5", "05", "305". The
// do-while makes 0 give "0".
std::u16string Number(size_t n) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return text;
}

} // namespace

RowCause HeadlineCause(const std::vector<RowFinding>& rows, NameLookups names) {
    // Causes are listed most important first, so the smallest value wins. The correlated cause
    // competes with the row causes, and only CAUSE_PLAYER_NOT_INSTALLED sorts above it.
    RowCause best = CorrelatedCause(rows, names);
    for (const RowFinding& finding : rows)
        if (IsProblem(finding) && finding.cause != CAUSE_NONE &&
            (best == CAUSE_NONE || finding.cause < best))
            best = finding.cause;
    return best;
}

std::u16string RunHeadline(const std::vector<RowFinding>& rows, NameLookups names) {
    const size_t problems = std::count_if(rows.begin(), rows.end(), IsProblem);
    if (problems == 0) {
        // A row without a verdict was not checked either.
        const size_t unknown = std::count_if(rows.begin(), rows.end(), [](const RowFinding& f) {
            return !std::strcmp(RowStatus(f.result), "unknown") || f.result.empty();
        });
        // An empty row list also lands here, since 0 unknown rows equals 0 rows.
        if (unknown == rows.size())
            return u"检测未完成";
        std::u16string text = u"检测完成，未发现问题";
        if (unknown)
            text += u"（" + Number(unknown) + u"项无法检测）";
        return text;
    }
    std::u16string text = u"发现" + Number(problems) + u"个问题";
    const CauseText& cause = TextOfCause(HeadlineCause(rows, names));
    if (!*cause.id)
        return text + u"，请查看各项详情";
    text += u"：" + std::u16string(cause.problem);
    if (*cause.advice)
        text += u"，" + std::u16string(cause.advice);
    return text;
}
