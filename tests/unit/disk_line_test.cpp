// The drive line's unit thresholds and formats, and which cache paths a short drive warns.
#include "system/disk_line.h"

#include <gtest/gtest.h>

// Each unit is chosen only when the count is strictly above the size of that unit. So exactly 1024
// bytes prints as Bytes, and exactly one GiB as 1024.00 MB. Two decimals are shown: DISK_MIB - 1
// bytes is 1023.999 KB and prints as 1024.00 KB. The figure is right-aligned after the root.
TEST(FormatDiskLine, ChoosesTheUnitByStrictThresholds) {
    struct Case {
        uint64_t freeBytes;
        const char16_t* expected;
    } cases[] = {
        {0, u"C:\\          0 Bytes"},
        {1023, u"C:\\       1023 Bytes"},
        {DISK_KIB, u"C:\\       1024 Bytes"},
        {DISK_KIB + 1, u"C:\\     1.00 KB"},
        {DISK_MIB - 1, u"C:\\  1024.00 KB"},
        {DISK_MIB, u"C:\\  1024.00 KB"},
        {DISK_MIB + 1, u"C:\\     1.00 MB"},
        {500 * DISK_MIB, u"C:\\   500.00 MB"},
        {DISK_GIB - 1, u"C:\\  1024.00 MB"},
        {DISK_GIB, u"C:\\  1024.00 MB"},
        {DISK_GIB + 1, u"C:\\     1.00 GB"},
        {3 * DISK_GIB, u"C:\\     3.00 GB"},
        {3 * DISK_GIB + 5 * DISK_MIB, u"C:\\     3.00 GB"},
        {123456 * DISK_GIB, u"C:\\ 123456.00 GB"},
        // More than fits a signed 64-bit count: the product is kept without loss.
        {UINT64_MAX, u"C:\\ 17179869184.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDiskLine(u"C:\\", c.freeBytes), c.expected) << c.freeBytes;
}

// A 200-character root is cut to DISK_LINE_CHARS - 1 characters, leaving room for a terminator.
// The free-space figure is then lost entirely.
TEST(FormatDiskLine, StaysWithinTheLineBuffer) {
    const std::u16string root(200, u'x');
    const std::u16string line = FormatDiskLine(root, 3 * DISK_GIB);
    EXPECT_EQ(line.size(), DISK_LINE_CHARS - 1);
    EXPECT_EQ(line, root.substr(0, DISK_LINE_CHARS - 1));
}

// The limit is exclusive: one GiB free gives no warning, one byte less does, and so does zero.
TEST(LowDiskSpace, WarnsBelowOneGibibyteOnTheCacheDrive) {
    EXPECT_FALSE(IsLowDiskSpace(DISK_GIB));
    EXPECT_TRUE(IsLowDiskSpace(DISK_GIB - 1));
    EXPECT_TRUE(IsLowDiskSpace(0));

    struct Case {
        const char16_t* root;
        const char16_t* cachePath;
        bool matches;
    } cases[] = {
        {u"D:\\", u"D:\\OrvaneCache", true},
        {u"D:\\", u"D:", true},
        {u"D:\\", u"d:\\OrvaneCache", false}, // the system lists roots in capitals
        {u"D:\\", u"C:\\OrvaneCache", false},
        {u"D:\\", u"", false},
        {u"D:\\", u"D", false},
        {u"D:\\", u"\\\\server\\share", false},
    };
    for (const Case& c : cases) {
        const std::u16string path = c.cachePath;
        // Each UTF-16 unit is narrowed to a char for the failure message, which is readable here
        // because these paths are ASCII.
        EXPECT_EQ(CacheOnDrive(c.root, path), c.matches) << std::string(path.begin(), path.end());
    }
}
