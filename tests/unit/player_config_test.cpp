// Where the player's configuration file is looked for, and how the cache directory is read
// out of its bytes.
#include "install/config_folder.h"
#include "install/config_key_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Going by the cases, version 6 or 10 replaces everything from the first "\Roaming" onward with
// "\LocalLow\Orvane\OrvanePlayer". Without "\Roaming", the file goes straight into the given
// folder. Versions 5 and 0 append "\Orvane\OrvanePlayer". Generation 1 names conf.db, generation 2
// names conf2.db, and other generations give an empty path.
TEST(PlayerConfigFile, FolderByWindowsVersionAndGeneration) {
    struct Case {
        const char16_t* appData;
        unsigned osMajor;
        int generation;
        const char16_t* file;
    };
    // For example, "C:\Users\Roamingx\AppData\Roaming" with version 6 is cut at "\Roamingx",
    // leaving "C:\Users" before "\LocalLow".
    const Case cases[] = {
        {u"C:\\Users\\u\\AppData\\Roaming", 6, 2,
         u"C:\\Users\\u\\AppData\\LocalLow\\Orvane\\OrvanePlayer\\conf2.db"},
        {u"C:\\Users\\u\\AppData\\Roaming", 10, 1,
         u"C:\\Users\\u\\AppData\\LocalLow\\Orvane\\OrvanePlayer\\conf.db"},
        // The first "\Roaming" counts, even as the start of a longer name.
        {u"C:\\Users\\Roamingx\\AppData\\Roaming", 6, 2,
         u"C:\\Users\\LocalLow\\Orvane\\OrvanePlayer\\conf2.db"},
        // Case matters: "\roaming" is not the roaming folder.
        {u"D:\\Profiles\\u\\roaming", 6, 1, u"D:\\Profiles\\u\\roaming\\conf.db"},
        {u"D:\\Profiles\\u", 6, 2, u"D:\\Profiles\\u\\conf2.db"},
        {u"C:\\Documents and Settings\\u\\Application Data", 5, 1,
         u"C:\\Documents and Settings\\u\\Application Data\\Orvane\\OrvanePlayer\\conf.db"},
        // An unknown version (0) takes the older branch, "\Roaming" or not.
        {u"C:\\Users\\u\\AppData\\Roaming", 0, 2,
         u"C:\\Users\\u\\AppData\\Roaming\\Orvane\\OrvanePlayer\\conf2.db"},
        {u"C:\\Users\\u\\AppData\\Roaming", 6, 3, u""},
        {u"C:\\Users\\u\\AppData\\Roaming", 6, 0, u""},
    };
    // On a mismatch, the generation and version are printed so the failing case can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerConfigFile(c.appData, c.osMajor, c.generation), c.file)
            << "generation " << c.generation << ", Windows " << c.osMajor;
    }
}

// Encodes text as UTF-16 little-endian, low byte first, as the configuration bytes would lie in a
// file. For example, U+4E2D becomes 2D 4E.
std::vector<uint8_t> Utf16Le(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Reads a file's bytes as the check does; `found` false means no cache directory.
struct ScanResult {
    // This stays false when the quoted key or the value's closing quote is missing.
    bool found;
    std::u16string value;
};
// The value starts as "unchanged", so the cases can check that a failed scan leaves its output
// untouched.
ScanResult ScanBytes(const std::vector<uint8_t>& bytes) {
    ScanResult result = {false, u"unchanged"};
    result.found =
        ScanDownLoadSavePath(ConfigTextOfBytes(bytes.data(), bytes.size()), result.value);
    return result;
}

// The key is found only with its quotes and in its exact case. The value runs from the next quote
// to the following quote with no escape handling, so a backslash before a quote does not keep the
// value going.
TEST(ScanDownLoadSavePath, ValueOfTheQuotedKey) {
    struct Case {
        const char* name;
        std::u16string text;
        bool found;
        std::u16string value;
    };
    const Case cases[] = {
        {"json-like", u"{\"Volume\":\"3\",\"DownLoadSavePath\" : \"D:\\缓存\",\"X\":\"1\"}", true,
         u"D:\\缓存"},
        {"ini-like, byte-order mark kept as text", u"\uFEFF\"DownLoadSavePath\"=\"E:\\c\"\r\n",
         true, u"E:\\c"},
        {"empty value", u"\"DownLoadSavePath\":\"\"", true, u""},
        {"doubled backslashes stay doubled", u"\"DownLoadSavePath\":\"C:\\\\a\\\\b\"", true,
         u"C:\\\\a\\\\b"},
        {"an escaped quote ends the value", u"\"DownLoadSavePath\":\"C:\\a\\\"b\"", true,
         u"C:\\a\\"},
        {"blanks inside the value are kept", u"\"DownLoadSavePath\": \" C:\\a \"", true,
         u" C:\\a "},
        {"first of two keys", u"\"DownLoadSavePath\":\"A\" \"DownLoadSavePath\":\"B\"", true, u"A"},
        {"key in another case", u"\"downloadsavepath\":\"C:\\a\"", false, u"unchanged"},
        {"key without its quotes", u"DownLoadSavePath:\"C:\\a\"", false, u"unchanged"},
        {"file ends after the key", u"{\"DownLoadSavePath\"", false, u"unchanged"},
        {"file ends after the opening quote", u"{\"DownLoadSavePath\":\"C:\\a", false,
         u"unchanged"},
        {"a zero unit ends the text",
         std::u16string(u"\"DownLoadSavePath\":\"C:\\a") + char16_t(0) + u"\"", false,
         u"unchanged"},
    };
    // Each text is encoded to bytes first, so the scan is tested through ConfigTextOfBytes just as
    // a file's contents would be.
    for (const Case& c : cases) {
        const ScanResult result = ScanBytes(Utf16Le(c.text));
        EXPECT_EQ(result.found, c.found) << c.name;
        EXPECT_EQ(result.value, c.value) << c.name;
    }
}

// A lone trailing byte becomes a final unit with a zero high byte, so a '"' there still closes the
// value.
TEST(ScanDownLoadSavePath, OddByteCountEndsInAUnitWithZeroHighByte) {
    // The closing quote is the file's last, odd byte.
    std::vector<uint8_t> bytes = Utf16Le(u"\"DownLoadSavePath\":\"C:\\a");
    bytes.push_back('"');
    EXPECT_EQ(ScanBytes(bytes).value, u"C:\\a");
    EXPECT_TRUE(ScanBytes(bytes).found);
    // An odd trailing byte that is not a quote leaves the value open.
    bytes.back() = 'x';
    // With 'x' in that place the value never closes, so nothing is found.
    EXPECT_FALSE(ScanBytes(bytes).found);
}

// Narrow bytes are read in pairs as UTF-16 units, so ASCII letters merge into other characters and
// the key never appears. An empty buffer finds nothing.
TEST(ScanDownLoadSavePath, NarrowTextNeverHoldsTheKey) {
    const std::string utf8 = "{\"DownLoadSavePath\":\"C:\\\\a\"}";
    EXPECT_FALSE(ScanBytes(std::vector<uint8_t>(utf8.begin(), utf8.end())).found);
    EXPECT_FALSE(ScanBytes({}).found);
}

} // namespace
