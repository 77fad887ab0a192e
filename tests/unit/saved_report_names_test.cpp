// Names of reports saved after a failed upload, and which ones make room for a new one.
#include "report/saved_report_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Widens each byte to one char16_t, which is enough for the ASCII names used here.
std::u16string Name(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Files written at one time: only their names can order them.
std::vector<SavedReportFile> AtOneTime(const std::vector<std::u16string>& names) {
    // Every file gets the same write time, 1000, so the ranking can only fall to the names.
    std::vector<SavedReportFile> files;
    for (const std::u16string& name : names)
        files.push_back({name, 1000});
    return files;
}

// The deletion list's order is not part of the contract, so both sides are sorted before they are
// compared.
std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The name is the date as YYYYMMDD and the time as HHMMSS. A copy number is appended as "-N" only
// from 2 on, with no leading zeros and no limit at two digits.
TEST(SavedReportNames, NameIsTheLocalTimeWithACopyNumberAfterTheFirst) {
    const LogTime time = {2026, 3, 4, 5, 6, 7};
    EXPECT_EQ(SavedReportName(time, 1), u"menduro-report-20260304-050607.txt");
    EXPECT_EQ(SavedReportName(time, 2), u"menduro-report-20260304-050607-2.txt");
    EXPECT_EQ(SavedReportName(time, 12), u"menduro-report-20260304-050607-12.txt");
    EXPECT_EQ(SavedReportName({1999, 12, 31, 23, 59, 59}, 1),
              u"menduro-report-19991231-235959.txt");
}

// Keeping at least as many files as exist deletes nothing, and an empty list deletes nothing even
// with a keep count of 0.
TEST(SavedReportNames, FewerThanKeptDeleteNothing) {
    EXPECT_TRUE(
        SavedReportsToDelete(AtOneTime({u"menduro-report-20260304-050607.txt"}), 1, u"").empty());
    EXPECT_TRUE(SavedReportsToDelete({}, 0, u"").empty());
}

TEST(SavedReportNames, TheOldestGoByTimeThenCopyNumber) {
    // Listed in no useful order; "-10" is newer than "-9", and both newer than the first copy.
    const std::vector<std::u16string> names = {
        u"menduro-report-20260304-050607-10.txt", u"menduro-report-20251231-235959.txt",
        u"menduro-report-20260304-050607.txt",    u"menduro-report-20260304-050607-9.txt",
        u"menduro-report-20260304-050608.txt",
    };
    // Keeping 4 of 5 drops the oldest name time. Keeping 2 drops three files. Copy numbers rank
    // numerically, so -9 is older than -10, and the first copy, which has no number, is the oldest
    // of its second.
    EXPECT_EQ(SavedReportsToDelete(AtOneTime(names), 4, u""),
              std::vector<std::u16string>{u"menduro-report-20251231-235959.txt"});
    EXPECT_EQ(Sorted(SavedReportsToDelete(AtOneTime(names), 2, u"")),
              (std::vector<std::u16string>{u"menduro-report-20251231-235959.txt",
                                           u"menduro-report-20260304-050607-9.txt",
                                           u"menduro-report-20260304-050607.txt"}));
}

// Each of these names is left alone even though it is the only other file and keeping 1 would
// otherwise remove it. The list covers a wrong suffix or letter case, wrong digit counts, a wrong
// separator, a copy number of 1 (copies start at 2), a leading zero, non-digits, an empty copy
// number, a ten-digit copy number, and unrelated or empty names.
TEST(SavedReportNames, OnlyNamesThisProgramGivesAreEverDeleted) {
    const char* others[] = {
        "menduro-report-20000101-000000.txt.new",
        "menduro-report-20000101-000000.TXT",
        "Menduro-report-20000101-000000.txt",
        "menduro-report-2000010-000000.txt",
        "menduro-report-20000101_000000.txt",
        "menduro-report-20000101-000000-1.txt",
        "menduro-report-20000101-000000-02.txt",
        "menduro-report-20000101-000000-x.txt",
        "menduro-report-20000101-000000-.txt",
        "menduro-report-20000101-00000a.txt",
        "menduro-report-20000101-000000-1234567890.txt",
        "notes.txt",
        "",
    };
    for (const char* other : others) {
        // The foreign file has the older write time, 1 against 2, so it would go first if it
        // counted.
        const std::vector<SavedReportFile> files = {{Name(other), 1},
                                                    {u"menduro-report-20260304-050607.txt", 2}};
        EXPECT_TRUE(SavedReportsToDelete(files, 1, u"").empty()) << other;
    }
}

// Names carry the local time, which a clock set ahead or a move between time zones puts out
// of order; the file times rank first, and the report just saved is never deleted.
TEST(SavedReportNames, WriteTimesRankFirstAndTheReportJustSavedStays) {
    // The third argument names the report just saved, which is excluded from deletion.
    const std::u16string saved = u"menduro-report-20260304-050607.txt";
    const std::u16string minuteEarlier = u"menduro-report-20260304-050507.txt";
    struct Case {
        const char* what;
        std::vector<SavedReportFile> files;
        size_t keep;
        std::vector<std::u16string> doomed;
    } cases[] = {
        {"a name from the future written long ago goes before a genuine report",
         {{u"menduro-report-20990101-000000.txt", 100}, {minuteEarlier, 200}, {saved, 300}},
         2,
         {u"menduro-report-20990101-000000.txt"}},
        {"a report written after the one just saved, by a clock set ahead, goes first",
         {{u"menduro-report-20990101-000000.txt", 500}, {minuteEarlier, 200}, {saved, 300}},
         2,
         {u"menduro-report-20990101-000000.txt"}},
        {"reports dated ahead rank among themselves by their times",
         {{u"menduro-report-20990101-000000.txt", 500},
          {u"menduro-report-20990101-000001.txt", 600},
          {minuteEarlier, 200},
          {saved, 300}},
         3,
         {u"menduro-report-20990101-000000.txt"}},
        {"the report just saved stays when nothing else may",
         {{u"menduro-report-20990101-000000.txt", 100}, {saved, 300}},
         1,
         {u"menduro-report-20990101-000000.txt"}},
        {"equal file times fall back to the names",
         {{u"menduro-report-20990101-000000.txt", 300}, {minuteEarlier, 300}, {saved, 300}},
         2,
         {minuteEarlier}},
    };
    // In these cases, a file written after the report just saved (500 or 600 against 300) goes
    // first, and among such files the earlier write time goes first. Otherwise the older write
    // time goes first, so the 2099 name written at 100 goes before the file written at 200. When
    // all times are equal, the names decide, and the 2099 name counts as newest. The saved report
    // stays even with keep 1.
    for (const Case& c : cases)
        EXPECT_EQ(Sorted(SavedReportsToDelete(c.files, c.keep, saved)), Sorted(c.doomed)) << c.what;
}

} // namespace
