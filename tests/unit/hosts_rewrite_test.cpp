// The hosts file rewrite of the center server repair: which lines and names survive, line
// ends, and the two pinned entries at the end.
#include "net/hosts_rewrite.h"

#include <gtest/gtest.h>

namespace {

// The second name is the first with a suffix added, so the cases can show that names are matched
// whole and that each host is removed and pinned on its own.
constexpr char CENTER[] = "center.orvane.com";
constexpr char SECOND[] = "center.orvane.com.cn";
// The tail every rewrite ends with: for each host in turn, an empty line, then the pin address and
// the name, all ending in CRLF. Each expected result is the kept text followed by this tail.
constexpr char PINNED[] = "\r\n127.0.0.11 center.orvane.com\r\n"
                          "\r\n127.0.0.11 center.orvane.com.cn\r\n";

} // namespace

// Each case gives an old file and the text expected before the pinned tail. Every kept line comes
// back ending in CRLF, whatever ending it had before.
TEST(HostsRewrite, KeepsWhatDoesNotNameACenterHostAndPinsBoth) {
    struct Case {
        const char* what;
        std::string old;
        // This is empty when every line of the old file goes, and the expected output is then only
        // PINNED.
        std::string kept; // the text before the pinned entries
    } cases[] = {
        {"old center lines and empty lines go, the rest stays",
         "127.0.0.1 localhost\r\n\r\n10.0.0.9 center.orvane.com\r\n"
         "10.0.0.9 center.orvane.com.cn\r\n# keep me\r\n192.168.0.1 router\r\n",
         "127.0.0.1 localhost\r\n# keep me\r\n192.168.0.1 router\r\n"},
        {"names differing only in case are the same host", "10.0.0.9 CENTER.Orvane.COM\r\n", ""},
        {"other names on the line stay, with the comment",
         "10.0.0.9  portal.orvane.com center.orvane.com\tcdn.orvane.com # office\r\n",
         "10.0.0.9  portal.orvane.com\tcdn.orvane.com # office\r\n"},
        {"a line left with no name goes, comment and all",
         "10.0.0.9 center.orvane.com center.orvane.com.cn # old pin\r\n", ""},
        {"a name is matched whole, not as part of a longer one",
         "10.0.0.9 center.orvane.com.evil x.center.orvane.com\r\n",
         "10.0.0.9 center.orvane.com.evil x.center.orvane.com\r\n"},
        {"a comment naming the host is only a comment",
         "# center.orvane.com moved\r\n10.0.0.1 a # center.orvane.com\r\n",
         "# center.orvane.com moved\r\n10.0.0.1 a # center.orvane.com\r\n"},
        {"a line without a name stays even with a center host in the address place",
         "center.orvane.com\r\n", "center.orvane.com\r\n"},
        {"LF ends lines", "1.1.1.1 a\n10.0.0.9 center.orvane.com\n2.2.2.2 b\n",
         "1.1.1.1 a\r\n2.2.2.2 b\r\n"},
        {"a lone CR ends lines", "1.1.1.1 a\r10.0.0.9 center.orvane.com\r2.2.2.2 b\r",
         "1.1.1.1 a\r\n2.2.2.2 b\r\n"},
        {"mixed ends, LF CR enclosing an empty line",
         "1.1.1.1 a\n\r10.0.0.9 CENTER.orvane.com\r\n2.2.2.2 b", "1.1.1.1 a\r\n2.2.2.2 b\r\n"},
        {"no final line end", "1.1.1.1 a", "1.1.1.1 a\r\n"},
        {"an empty file", "", ""},
        {"long lines are kept whole", std::string(600, 'k') + "\n", std::string(600, 'k') + "\r\n"},
    };
    // Every case passes the same two hosts and pin address, so one shared tail serves all of them.
    // The case's description is printed when the result does not match.
    for (const Case& c : cases)
        EXPECT_EQ(RewriteHosts(c.old, CENTER, SECOND, "127.0.0.11"), c.kept + PINNED) << c.what;
}

// With unrelated names, the second host is still removed, and the tail uses exactly the address
// and names passed in.
TEST(HostsRewrite, ASecondHostNotContainingTheFirstIsRemovedToo) {
    // The first two LF lines each name a host and are dropped. The third comes back with CRLF, and
    // then come the two pins for 9.9.9.9.
    EXPECT_EQ(RewriteHosts("1.1.1.1 a.example\n2.2.2.2 b.example\n3.3.3.3 c\n", "a.example",
                           "b.example", "9.9.9.9"),
              "3.3.3.3 c\r\n\r\n9.9.9.9 a.example\r\n\r\n9.9.9.9 b.example\r\n");
}
