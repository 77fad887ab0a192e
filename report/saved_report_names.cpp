// Names of saved reports: made from the local time of the save, read back to order them.
#include "report/saved_report_names.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char16_t PREFIX[] = u"menduro-report-";
constexpr char16_t SUFFIX[] = u".txt";
// Character counts of PREFIX and of the stamp; the fixed part of a name is these plus the 4 of
// SUFFIX, 34 in all.
constexpr size_t PREFIX_CHARS = 15;
constexpr size_t STAMP_CHARS = 15; // YYYYMMDD-HHMMSS
// Nine digits keep the copy number under 1,000,000,000, within uint32_t, so the accumulation in
// CopyNumber cannot overflow.
constexpr size_t MAX_COPY_DIGITS = 9;

// Builds the digits from the lowest up, then pads with zeros to `digits`; a longer number stays
// whole: 7 with 2 digits gives "07", 2025 with 2 gives "2025".
void AppendNumber(std::u16string& text, unsigned value, size_t digits) {
    std::u16string number;
    do {
        number.insert(number.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (number.size() < digits)
        number.insert(0, digits - number.size(), u'0');
    text += number;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

struct SavedReport {
    bool justSaved;
    bool datedAhead; // written after the report just saved: by a clock set ahead
    uint64_t writeTime;
    std::u16string stamp;
    uint32_t copy;
    size_t index; // in the files given
};

// The copy number of "", "-2", "-3"...; 0 when the text is no copy suffix this program writes.
uint32_t CopyNumber(const std::u16string& text) {
    if (text.empty())
        return 1;
    // Rejects "-", more than nine digits and leading zeros such as "-02"; "-1" passes here but
    // gives 0 below, since the first copy has no suffix.
    if (text.size() < 2 || text.size() > 1 + MAX_COPY_DIGITS || text[0] != u'-' || text[1] == u'0')
        return 0;
    uint32_t copy = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return 0;
        copy = copy * 10 + (text[i] - u'0');
    }
    return copy >= 2 ? copy : 0;
}

// Only the form is checked: any 15 characters of digits with a hyphen at the ninth pass, whether
// or not they make a real time; other names never count toward `keep`.
bool ReadSavedReport(const std::u16string& name, SavedReport* report) {
    const size_t fixed = PREFIX_CHARS + STAMP_CHARS + 4;
    if (name.size() < fixed || name.compare(0, PREFIX_CHARS, PREFIX) != 0 ||
        name.compare(name.size() - 4, 4, SUFFIX) != 0)
        return false;
    const std::u16string stamp = name.substr(PREFIX_CHARS, STAMP_CHARS);
    for (size_t i = 0; i < STAMP_CHARS; ++i)
        if (i == 8 ? stamp[i] != u'-' : !IsDigit(stamp[i]))
            return false;
    report->stamp = stamp;
    // The text between the stamp and SUFFIX, empty for a first copy.
    report->copy = CopyNumber(name.substr(PREFIX_CHARS + STAMP_CHARS, name.size() - fixed));
    return report->copy != 0;
}

} // namespace

std::u16string SavedReportName(const LogTime& time, unsigned copy) {
    std::u16string name = PREFIX;
    AppendNumber(name, time.year, 4);
    AppendNumber(name, time.month, 2);
    AppendNumber(name, time.day, 2);
    name += u'-';
    AppendNumber(name, time.hour, 2);
    AppendNumber(name, time.minute, 2);
    AppendNumber(name, time.second, 2);
    if (copy >= 2) {
        name += u'-';
        AppendNumber(name, copy, 1);
    }
    return name + SUFFIX;
}

std::vector<std::u16string> SavedReportsToDelete(const std::vector<SavedReportFile>& files,
                                                 size_t keep, const std::u16string& justSaved) {
    // Stays UINT64_MAX when `justSaved` is not among `files`; then no report counts as dated
    // ahead.
    uint64_t savedTime = UINT64_MAX;
    for (const SavedReportFile& file : files)
        if (file.name == justSaved)
            savedTime = file.writeTime;
    std::vector<SavedReport> reports;
    for (size_t i = 0; i < files.size(); ++i) {
        SavedReport report;
        if (ReadSavedReport(files[i].name, &report)) {
            report.justSaved = files[i].name == justSaved;
            report.datedAhead = files[i].writeTime > savedTime;
            report.writeTime = files[i].writeTime;
            report.index = i;
            reports.push_back(report);
        }
    }
    // With 22 readable names and keep 20, the two last in the order below go; with 20 or fewer
    // nothing does.
    if (reports.size() <= keep)
        return {};
    // Newest first: the report just saved before every other, and reports dated ahead of it
    // after every other.
    std::sort(reports.begin(), reports.end(), [](const SavedReport& a, const SavedReport& b) {
        if (a.justSaved != b.justSaved)
            return a.justSaved;
        if (a.datedAhead != b.datedAhead)
            return b.datedAhead;
        if (a.writeTime != b.writeTime)
            return a.writeTime > b.writeTime;
        // The stamp is fixed-width digits, so comparing it as text orders it by time.
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.copy > b.copy;
    });
    std::vector<std::u16string> doomed;
    // Skipping the just-saved report keeps it even when `keep` is 0, the only case where it sits
    // at or past `keep`.
    for (size_t i = keep; i < reports.size(); ++i)
        if (!reports[i].justSaved)
            doomed.push_back(files[reports[i].index].name);
    return doomed;
}
