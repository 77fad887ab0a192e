// Which configured cache paths name a folder, and the folder chain the cache repair walks.
#include "install/cache_place.h"

#include <gtest/gtest.h>

// Full paths are drive paths with either slash (a bare drive root counts), paths with non-ASCII
// names, and UNC paths that name a share. Relative, drive-relative, device-namespace, multi-line,
// NUL-bearing, tab, stream-colon and wildcard or angle-bracket paths are all refused.
TEST(IsFullCachePath, OnlyAFullPathNamesACacheDirectory) {
    struct Case {
        std::u16string path;
        bool full;
    } cases[] = {
        {u"C:\\cache", true},
        {u"d:/downloads/orvane", true},
        {u"C:\\", true},
        {u"E:\\缓存\\影音", true},
        {u"\\\\nas\\share\\cache", true},
        {u"", false},
        {u"cache", false},
        {u"cache\\v2", false},
        {u"\\cache", false}, // the current drive's root
        {u"C:cache", false}, // the current folder of drive C:
        {u"C:", false},
        {u"1:\\cache", false},
        {u"\\\\nas", false},
        {u"\\\\nas\\", false},
        {u"\\\\\\nas\\share", false},
        {u"\\\\?\\C:\\cache", false},
        {u"\\\\.\\C:\\cache", false},
        {u"\\\\.\\PhysicalDrive0\\x", false},
        {u"C:\\cachew(可写)\r\nV2.0 缓存路径: C:\\fake", false},
        {std::u16string(u"C:\\cache\0x", 10), false},
        {u"C:\\cache\tv2", false},
        {u"C:\\cache:stream", false},
        {u"C:\\a<b", false},
        {u"C:\\a>b", false},
        {u"C:\\a|b", false},
        {u"C:\\a?", false},
        {u"C:\\*", false},
        {u"C:\\\"a\"", false},
    };
    for (const Case& c : cases) {
        // The pointer difference is the case's index in the array, so a failure report names which
        // row broke.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(IsFullCachePath(c.path), c.full);
    }
}

// Separators may be either slash, repeated or trailing, but the chain always uses single
// backslashes and keeps the drive letter's case. For example, "c:/a//b/" gives "c:\", "c:\a",
// "c:\a\b". A UNC share, a relative path or an empty string gives an empty chain.
TEST(FolderChain, RunsFromTheDriveRootDownToThePath) {
    struct Case {
        std::u16string path;
        std::vector<std::u16string> chain;
    } cases[] = {
        {u"C:\\a\\b", {u"C:\\", u"C:\\a", u"C:\\a\\b"}},
        {u"C:\\a\\\\b\\", {u"C:\\", u"C:\\a", u"C:\\a\\b"}},
        {u"c:/a//b/", {u"c:\\", u"c:\\a", u"c:\\a\\b"}},
        {u"C:\\", {u"C:\\"}},
        {u"C:\\\\", {u"C:\\"}},
        {u"D:\\缓存", {u"D:\\", u"D:\\缓存"}},
        {u"\\\\nas\\share\\cache", {}},
        {u"cache\\a", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(FolderChain(c.path), c.chain);
    }
}

// A match must end on a separator in the path, so "C:\WINDOWSCACHE" is not inside "C:\WINDOWS". A
// trailing backslash on either side makes no difference, and an empty folder contains nothing.
TEST(IsWithinFolder, MatchesWholeFoldersOnly) {
    struct Case {
        std::u16string path;
        std::u16string folder;
        bool within;
    } cases[] = {
        {u"C:\\WINDOWS\\SYSTEM32\\DRIVERS\\ETC\\A\\B", u"C:\\WINDOWS", true},
        {u"C:\\WINDOWS", u"C:\\WINDOWS", true},
        {u"C:\\WINDOWS\\", u"C:\\WINDOWS", true},
        {u"C:\\WINDOWS\\X", u"C:\\WINDOWS\\", true},
        {u"C:\\WINDOWSCACHE", u"C:\\WINDOWS", false},
        {u"C:\\WIN", u"C:\\WINDOWS", false},
        {u"C:\\", u"C:\\WINDOWS", false},
        {u"C:\\CACHE", u"C:\\", true},
        {u"D:\\WINDOWS", u"C:\\WINDOWS", false},
        {u"C:\\CACHE", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(IsWithinFolder(c.path, c.folder), c.within);
    }
}
