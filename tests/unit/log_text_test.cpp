// Stamping, masking, the report line store and the report layout.
#include "results/log_rows.h"
#include "results/log_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

std::u16string ReportText(const ReportLineMap& lines, const std::u16string& qq,
                          const std::u16string& problem) {
    uint64_t bytes = 0;
    for (const auto& entry : lines)
        bytes += 2 * entry.first.size();
    // Exactly the buffer the sink allocates: the whole report must fit it.
    std::vector<uint8_t> buffer(ReportBufferSize(bytes));
    size_t length = AssembleReport(lines, qq, problem, buffer.data(), buffer.size());
    EXPECT_EQ(length % 2, 0u);
    std::u16string text;
    for (size_t i = 0; i + 1 < length; i += 2)
        text += static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    return text;
}

} // namespace

TEST(LogStamp, IsTwentyCharactersWithTwoDigitFields) {
    struct Case {
        LogTime time;
        const char16_t* expected;
    } cases[] = {
        {{2026, 1, 5, 9, 7, 3}, u"[26-01-05 09:07:03] "},
        {{2026, 3, 3, 14, 5, 9}, u"[26-03-03 14:05:09] "},
        {{2000, 12, 31, 23, 59, 59}, u"[00-12-31 23:59:59] "},
        {{2099, 10, 10, 0, 0, 0}, u"[99-10-10 00:00:00] "},
    };
    for (const Case& c : cases) {
        std::u16string stamp = FormatLogStamp(c.time);
        EXPECT_EQ(stamp, c.expected);
        EXPECT_EQ(stamp.size(), 20u);
    }
}

TEST(MaskFirstAddress, HidesTheTextBetweenTheFirstAndThirdDot) {
    struct Case {
        const char16_t* line;
        const char16_t* masked; // empty: no masked form
    } cases[] = {
        {u"[中心服务器][10.0.0.1:8000] 发送失败\r\n",
         u"[中心服务器][10.xxx.xxx.1:8000] 发送失败\r\n"},
        {u"192.168.1.20:8004", u"192.xxx.xxx.20:8004"},
        {u"1.2.3.4 and 5.6.7.8", u"1.xxx.xxx.4 and 5.6.7.8"},
        // Dots before the address count: the search covers the whole line.
        {u"v2.0 at 10.1.2.3", u"v2.xxx.xxx.2.3"},
        {u"...", u".xxx.xxx."},
        {u"10.1.2", u""},
        {u"no dots at all", u""},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskFirstAddress(c.line), c.masked) << "line";
}

// A value from outside is shown, never obeyed: whatever it holds, it stays on its own line.
TEST(EscapeControlChars, ShowsEveryControlCharacterAndKeepsTheRest) {
    struct Case {
        std::u16string text;
        std::u16string shown;
    } cases[] = {
        {u"C:\\Users\\张三\\cache", u"C:\\Users\\张三\\cache"},
        {u"", u""},
        // A forged second line becomes part of the first.
        {u"C:\\cachew(可写)\r\nV2.0 缓存路径: C:\\fake",
         u"C:\\cachew(可写)\\x0D\\x0AV2.0 缓存路径: C:\\fake"},
        {std::u16string(u"a\0b", 3), u"a\\x00b"},
        {u"\x01\x09\x0B\x0C\x1B\x1F", u"\\x01\\x09\\x0B\\x0C\\x1B\\x1F"},
        // The first and last characters that are not controls stay as they are.
        {u" ~\u00A0\u00FF", u" ~\u00A0\u00FF"},
        {u"\x7F\u0080\u0085\u009F", u"\\x7F\\x80\\x85\\x9F"},
        {u"x\u2028y\u2029z", u"x\\u2028y\\u2029z"},
        // A backslash and an escape already in the text are kept: paths are full of them.
        {u"\\x0D", u"\\x0D"},
        {u"\U0001F600", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const std::u16string shown = EscapeControlChars(c.text);
        EXPECT_EQ(shown, c.shown);
        for (const char16_t unit : shown)
            EXPECT_TRUE(unit >= 0x20 && (unit < 0x7F || unit > 0x9F) && unit != 0x2028 &&
                        unit != 0x2029);
    }
}

TEST(ReportLineStore, KeepsTheFirstRowAndCountsEveryOffer) {
    ReportLineMap lines;
    uint64_t bytes = 0;
    StoreReportLine(lines, bytes, u"same\r\n", ROW_CENTER);
    StoreReportLine(lines, bytes, u"same\r\n", ROW_CENTER);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(bytes, 2u * 2 * 6);

    StoreReportLine(lines, bytes, u"moved\r\n", ROW_SERVICE_ALIVE);
    StoreReportLine(lines, bytes, u"moved\r\n", ROW_SERVICE_TALK);
    EXPECT_EQ(lines.at(u"moved\r\n"), ROW_SERVICE_ALIVE);
    EXPECT_EQ(bytes, 2u * 2 * 6 + 2u * 2 * 7);
}

TEST(ReportLineStore, OrdersByUnsignedCodeUnits) {
    ReportLineMap lines;
    uint64_t bytes = 0;
    const std::u16string written[] = {u"中心\r\n",  u"[26-01-05 09:07:03] x\r\n", u"V2.0 ok\r\n",
                                      u"\r\nfirst", u"V2.0 ok, more\r\n",         u"V2.0"};
    for (const auto& line : written)
        StoreReportLine(lines, bytes, line, ROW_VERSION);

    std::vector<std::u16string> order;
    for (const auto& entry : lines)
        order.push_back(entry.first);
    const std::vector<std::u16string> expected = {
        u"\r\nfirst", u"V2.0", u"V2.0 ok\r\n", u"V2.0 ok, more\r\n", u"[26-01-05 09:07:03] x\r\n",
        u"中心\r\n"};
    EXPECT_EQ(order, expected);
}

TEST(ReportLineStore, LinesOfRowCollectsOneRowInOrder) {
    ReportLineMap lines;
    uint64_t bytes = 0;
    StoreReportLine(lines, bytes, u"b disk\r\n", ROW_DISK);
    StoreReportLine(lines, bytes, u"a disk\r\n", ROW_DISK);
    StoreReportLine(lines, bytes, u"security\r\n", ROW_SECURITY);

    EXPECT_EQ(LinesOfRow(lines, ROW_DISK),
              (std::vector<std::u16string>{u"a disk\r\n", u"b disk\r\n"}));
    EXPECT_EQ(LinesOfRow(lines, ROW_SECURITY), std::vector<std::u16string>{u"security\r\n"});
    EXPECT_TRUE(LinesOfRow(lines, ROW_CACHE_DIR).empty());
    EXPECT_TRUE(LinesOfRow(lines, ROW_NONE).empty());
}

TEST(RowItems, RowsMapToTheirListItemsAndBack) {
    const int itemOfRow[] = {-1, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, -1};
    for (int row = 0; row <= ROW_DNS; ++row)
        EXPECT_EQ(ItemOfRow(row), itemOfRow[row]) << row;

    const int rowOfItem[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 10, 11, 0, 0};
    for (int item = 0; item < 16; ++item)
        EXPECT_EQ(RowOfItem(item), rowOfItem[item]) << item;
    EXPECT_EQ(RowOfItem(-1), ROW_NONE);
    for (int item : {INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MAX - 1, INT_MAX})
        EXPECT_EQ(RowOfItem(item), ROW_NONE) << item;
}

// A line cut at the buffer ends with its format's line end, so the next line starts on a
// line of its own; the cut never leaves half a surrogate pair behind.
TEST(CutLogLine, KeepsTheLineEndOfItsFormat) {
    const std::u16string longText(10000, u'x');
    struct Case {
        const char16_t* format;
        const char16_t* lineEnd;
    } cases[] = {
        {u"lsp : %s\r\n", u"\r\n"},
        {u"%s\r\n\r\n", u"\r\n"},
        {u"%s\n", u"\n"},
        {u"\r\n%s\r", u"\r"},
        {u"%s", u""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        const std::u16string lineEnd = c.lineEnd;
        const std::u16string line = CutLogLine(longText, c.format);
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(line.size(), LOG_LINE_CHARS - 1);
        EXPECT_EQ(line.substr(line.size() - lineEnd.size()), lineEnd);
        EXPECT_EQ(line.substr(0, line.size() - lineEnd.size()),
                  std::u16string(line.size() - lineEnd.size(), u'x'));
    }

    // The formatter's own cut at 8191 characters, a stamp in front.
    const std::u16string stamped = u"[26-01-05 09:07:03] " + longText.substr(0, 8171);
    const std::u16string kept = CutLogLine(stamped, u"%s\r\n");
    EXPECT_EQ(kept, stamped.substr(0, 8189) + u"\r\n");

    // A pair that the line end would split is dropped whole.
    std::u16string pairs(8188, u'y');
    pairs += u"\U0001F600\U0001F600";
    const std::u16string cut = CutLogLine(pairs, u"%s\r\n");
    EXPECT_EQ(cut, std::u16string(8188, u'y') + u"\r\n");
}

TEST(Report, EmptyFeedbackEndsWithTheTwoLabels) {
    EXPECT_EQ(ReportText({}, u"", u""), u"QQ:\r\nFeedback:\r\n");
}

TEST(Report, StoredLinesComeFirstInOrderThenTheFeedback) {
    ReportLineMap lines = {{u"b\r\n", ROW_OS}, {u"a\r\n", ROW_DISK}};
    EXPECT_EQ(ReportText(lines, u"12345", u"卡顿"), u"a\r\nb\r\nQQ:12345\r\nFeedback:卡顿\r\n");
}

TEST(Report, OverLongFeedbackIsCutToItsLimits) {
    // The problem field holds 500 characters: the report keeps all of them.
    std::u16string qq(40, u'7');
    std::u16string problem(600, u'问');
    std::u16string expected =
        u"QQ:" + std::u16string(31, u'7') + u"\r\nFeedback:" + std::u16string(500, u'问') + u"\r\n";
    EXPECT_EQ(ReportText({}, qq, problem), expected);
}

TEST(Report, BytesAreLittleEndianUtf16) {
    uint8_t buffer[64] = {};
    size_t length = AssembleReport({{u"中\r\n", ROW_OS}}, u"", u"", buffer, sizeof buffer);
    ASSERT_EQ(length, 2u * (3 + 3 + 2 + 9 + 2));
    EXPECT_EQ(buffer[0], 0x2D); // U+4E2D
    EXPECT_EQ(buffer[1], 0x4E);
    EXPECT_EQ(buffer[2], '\r');
    EXPECT_EQ(buffer[3], 0);
}

TEST(Report, BufferIsSizedFromTheLowWordOfTheByteCountAndNeverOverrun) {
    const size_t room = ReportBufferSize(0);
    EXPECT_GE(room, 1024u);
    EXPECT_EQ(ReportBufferSize(58), room + 58);
    EXPECT_EQ(ReportBufferSize((uint64_t{1} << 32) + 6), room + 6);

    // A buffer smaller than the report (a wrapped byte count) is filled and not overrun.
    uint8_t buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), 0xAB);
    size_t length = AssembleReport({{u"abcdef", ROW_OS}}, u"", u"", buffer, 10);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(buffer[10], 0xAB);
    EXPECT_EQ(buffer[11], 0xAB);
}
