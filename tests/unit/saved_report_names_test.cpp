// Names of reports saved after a failed upload, and which ones make room for a new one.
#include "report/saved_report_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::u16string Name(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

TEST(SavedReportNames, NameIsTheLocalTimeWithACopyNumberAfterTheFirst) {
    const LogTime time = {2026, 3, 4, 5, 6, 7};
    EXPECT_EQ(SavedReportName(time, 1), u"menduro-report-20260304-050607.txt");
    EXPECT_EQ(SavedReportName(time, 2), u"menduro-report-20260304-050607-2.txt");
    EXPECT_EQ(SavedReportName(time, 12), u"menduro-report-20260304-050607-12.txt");
    EXPECT_EQ(SavedReportName({1999, 12, 31, 23, 59, 59}, 1),
              u"menduro-report-19991231-235959.txt");
}

TEST(SavedReportNames, FewerThanKeptDeleteNothing) {
    EXPECT_TRUE(SavedReportsToDelete({u"menduro-report-20260304-050607.txt"}, 1).empty());
    EXPECT_TRUE(SavedReportsToDelete({}, 0).empty());
}

TEST(SavedReportNames, TheOldestGoByTimeThenCopyNumber) {
    // Listed in no useful order; "-10" is newer than "-9", and both newer than the first copy.
    const std::vector<std::u16string> names = {
        u"menduro-report-20260304-050607-10.txt", u"menduro-report-20251231-235959.txt",
        u"menduro-report-20260304-050607.txt",    u"menduro-report-20260304-050607-9.txt",
        u"menduro-report-20260304-050608.txt",
    };
    EXPECT_EQ(SavedReportsToDelete(names, 4),
              std::vector<std::u16string>{u"menduro-report-20251231-235959.txt"});
    std::vector<std::u16string> three = SavedReportsToDelete(names, 2);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(three, (std::vector<std::u16string>{u"menduro-report-20251231-235959.txt",
                                                  u"menduro-report-20260304-050607-9.txt",
                                                  u"menduro-report-20260304-050607.txt"}));
}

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
        const std::vector<std::u16string> names = {Name(other),
                                                   u"menduro-report-20260304-050607.txt"};
        EXPECT_TRUE(SavedReportsToDelete(names, 1).empty()) << other;
    }
}

} // namespace
