// Splitting the server list into center and user entries, and entries into address and port.
#include "net/server_list_text.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The size is passed explicitly, so zero bytes embedded in the string reach SplitServerList.
ServerListLines Split(const std::string& text) {
    return SplitServerList(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

// CR LF, lone LF and lone CR each end a line. LF followed by CR is two line ends with an empty
// line between them, while CR LF is one. A line counts only once its line end is seen. The
// separator is a line of exactly three dashes: lines before the first separator are center
// entries, lines after it are user entries, and a later separator is skipped. The first zero byte
// ends the text.
TEST(ServerList, SplitsLinesAndTheSeparator) {
    struct Case {
        const char* name;
        std::string text;
        Lines center;
        Lines user;
    } cases[] = {
        {"CR LF", "A\r\nB\r\n---\r\nC\r\n", {"A", "B"}, {"C"}},
        {"unterminated last line is lost", "A\r\nB\r\n---\r\nC", {"A", "B"}, {}},
        {"lone LF", "A\nB\n---\nC\n", {"A", "B"}, {"C"}},
        {"lone CR", "A\rB\r---\rC\r", {"A", "B"}, {"C"}},
        {"no separator", "A\r\nB\r\n", {"A", "B"}, {}},
        {"LF CR encloses an empty line", "A\n\rB\r\n", {"A", "", "B"}, {}},
        {"two LFs enclose an empty line", "---\n\nC\n", {}, {"", "C"}},
        {"only exactly three dashes separate",
         "----\r\n ---\r\n--- \r\n",
         {"----", " ---", "--- "},
         {}},
        {"a second separator is skipped", "A\n---\nC\n---\nD\n", {"A"}, {"C", "D"}},
        {"text ends at the first zero byte", std::string("A\nB\0C\n", 6), {"A"}, {}},
        {"empty text", "", {}, {}},
        {"CR at the very end", "A\r", {"A"}, {}},
    };
    for (const Case& c : cases) {
        ServerListLines lines = Split(c.text);
        EXPECT_EQ(lines.center, c.center) << c.name;
        EXPECT_EQ(lines.user, c.user) << c.name;
    }
}

// A 255-byte line is kept. A 256-byte line is dropped whole, not cut short, in both the center and
// the user part.
TEST(ServerList, LinesLongerThan255BytesAreSkippedWhole) {
    const std::string longest(255, '1');
    const std::string tooLong(256, '2');
    ServerListLines lines = Split(longest + "\n" + tooLong + "\n---\n" + tooLong + "\nC\n");
    EXPECT_EQ(lines.center, Lines{longest});
    EXPECT_EQ(lines.user, Lines{"C"});
}

// Of 300 center and 257 user lines, the first 256 of each are kept, so the last kept are C255 and
// U255. The rest are counted as dropped: 300 - 256 = 44 and 257 - 256 = 1.
TEST(ServerList, OnlyTheFirst256EntriesOfEachKindAreUsed) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "C" + std::to_string(i) + "\n";
    text += "---\n";
    for (int i = 0; i < 257; ++i)
        text += "U" + std::to_string(i) + "\n";
    ServerListLines lines = Split(text);
    ASSERT_EQ(lines.center.size(), 256u);
    ASSERT_EQ(lines.user.size(), 256u);
    EXPECT_EQ(lines.center.back(), "C255");
    EXPECT_EQ(lines.user.back(), "U255");
    EXPECT_EQ(lines.droppedCenter, 44u);
    EXPECT_EQ(lines.droppedUser, 1u);
}

// With no colon, the port is 80. After the first colon, blanks are skipped and digits are read up
// to the first non-digit, with no digits giving 0. The value is cut to 16 bits, so 65539 gives 3,
// and "-1" gives 65535. The address is not checked: an empty entry or plain words pass through
// unchanged.
TEST(ServerEntry, SplitsAddressAndPort) {
    struct Case {
        std::u16string entry;
        std::u16string address;
        uint16_t port;
    } cases[] = {
        {u"192.0.2.10", u"192.0.2.10", 80},
        {u"192.0.2.10:8003", u"192.0.2.10", 8003},
        {u"192.0.2.10:65539", u"192.0.2.10", 3}, // cut to the low 16 bits
        {u"192.0.2.10:x", u"192.0.2.10", 0},     // no digits
        {u"192.0.2.10:", u"192.0.2.10", 0},
        {u"192.0.2.10: 8003x", u"192.0.2.10", 8003}, // blanks skipped, digits up to a non-digit
        {u"192.0.2.10:-1", u"192.0.2.10", 65535},
        {u"192.0.2.10:80:90", u"192.0.2.10", 80}, // the first colon counts
        {u"", u"", 80},
        {u"not an address", u"not an address", 80},
    };
    for (const auto& c : cases) {
        ServerEntryParts parts = SplitServerEntry(c.entry);
        EXPECT_EQ(parts.address, c.address);
        EXPECT_EQ(parts.port, c.port);
    }
}

// The entry is 10 address characters, 16 blanks and ":8003", 31 characters in all. An appended 9
// would be the 32nd character and is ignored, and a 40-character address is cut to 31.
TEST(ServerEntry, ReadsOnlyTheFirst31Characters) {
    // The port's last digit is the 32nd character and is not read.
    const std::u16string entry = u"192.0.2.10" + std::u16string(16, u' ') + u":8003";
    ASSERT_EQ(entry.size(), 31u);
    EXPECT_EQ(SplitServerEntry(entry).port, 8003);
    EXPECT_EQ(SplitServerEntry(entry + u"9").port, 8003);
    const std::u16string longAddress = std::u16string(40, u'1');
    EXPECT_EQ(SplitServerEntry(longAddress).address, std::u16string(31, u'1'));
}

// Every line that could not be an entry is named by its number, under the part it stood in:
// a list that held two servers must not pass as one that held one.
TEST(ServerList, NamesEveryLineItCouldNotUse) {
    using Numbers = std::vector<size_t>;
    const std::string tooLong(310, '7');
    // Unused lines are numbered from 1 across the whole text, with the separator line counted.
    // User lines are therefore not renumbered after the separator: "A", "---", "B", "C" puts the
    // unterminated "C" at 4. After a zero byte, the following lines are still numbered and the
    // separator is still found, but no further line is used. Zero bytes that stand alone are not
    // reported.
    struct Case {
        const char* name;
        std::string text;
        Lines center;
        Lines user;
        Numbers unusedCenter;
        Numbers unusedUser;
    } cases[] = {
        {"a last line without a line end", "A\r\n---\r\nB\r\nC", {"A"}, {"B"}, {}, {4}},
        {"a 310-byte line", "A\r\n" + tooLong + "\r\nB\r\n", {"A", "B"}, {}, {2}, {}},
        {"a zero byte ends the text: its line and the rest are unused",
         std::string("A\nB\0x\nC\n---\nD\n", 14),
         {"A"},
         {},
         {2, 3},
         {5}},
        {"zero bytes alone are padding", std::string("A\n\0\0\0\n\0\0", 8), {"A"}, {}, {}, {}},
        {"an empty last piece is no line", "A\r\n", {"A"}, {}, {}, {}},
        {"nothing usable at all", std::string("\0A\r\n---\r\nB", 10), {}, {}, {1}, {3}},
    };
    for (const Case& c : cases) {
        const ServerListLines lines = Split(c.text);
        EXPECT_EQ(lines.center, c.center) << c.name;
        EXPECT_EQ(lines.user, c.user) << c.name;
        EXPECT_EQ(lines.unusedCenter.numbers, c.unusedCenter) << c.name;
        EXPECT_EQ(lines.unusedUser.numbers, c.unusedUser) << c.name;
        // None of these small lists lists too many unused lines to name, so nothing is left
        // unlisted.
        EXPECT_EQ(lines.unusedCenter.unlisted + lines.unusedUser.unlisted, 0u) << c.name;
    }
}

// The leading zero byte makes all 1000 lines unused. Only the first SERVER_UNUSED_LINES_LISTED
// numbers are named, from 1 up to that count, and the remainder is counted as unlisted.
TEST(ServerList, AGarbledListNamesOnlyItsFirstUnusableLines) {
    std::string text(1, '\0');
    for (int i = 0; i < 1000; ++i)
        text += "garbage\n";
    const ServerListLines lines = Split(text);
    ASSERT_EQ(lines.unusedCenter.numbers.size(), SERVER_UNUSED_LINES_LISTED);
    EXPECT_EQ(lines.unusedCenter.numbers.front(), 1u);
    EXPECT_EQ(lines.unusedCenter.numbers.back(), SERVER_UNUSED_LINES_LISTED);
    EXPECT_EQ(lines.unusedCenter.unlisted, 1000u - SERVER_UNUSED_LINES_LISTED);
}
