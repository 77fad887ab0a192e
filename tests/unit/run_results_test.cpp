// A /json run's data: the switches, each row's status, the exit code the rows add up to, and
// the document's shape, read back with the same JSON library.
#include "results/log_rows.h"
#include "results/run_results.h"
#include "run/command_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The cases expect switch names to match in any letter case and with either a slash or a dash in
// front, so "-JSON" and "/Upload" both count. The upload switch may come before or after the json
// switch. The json switch needs a following file name that is neither empty nor another switch. A
// repeated switch, an unknown switch, an extra argument, or the usage switch combined with
// anything else gives UsageError. No arguments at all gives Window.
TEST(ParseLaunchSwitches, ReadsEachFormAndRejectsTheRest) {
    struct Case {
        std::vector<std::u16string> arguments;
        LaunchMode mode;
        std::u16string file;
        bool upload;
    } cases[] = {
        {{}, LaunchMode::Window, u"", false},
        {{u"/json", u"C:\\r.json"}, LaunchMode::Json, u"C:\\r.json", false},
        {{u"-JSON", u"r.json", u"/Upload"}, LaunchMode::Json, u"r.json", true},
        {{u"-upload", u"/json", u"r.json"}, LaunchMode::Json, u"r.json", true},
        {{u"/?"}, LaunchMode::Usage, u"", false},
        {{u"-?"}, LaunchMode::Usage, u"", false},
        {{u"/?", u"/json", u"r.json"}, LaunchMode::UsageError, u"", false},
        {{u"/json"}, LaunchMode::UsageError, u"", false},
        {{u"/json", u""}, LaunchMode::UsageError, u"", false},
        {{u"/json", u"/upload"}, LaunchMode::UsageError, u"", false},
        {{u"/json", u"a", u"/json", u"b"}, LaunchMode::UsageError, u"", false},
        {{u"/upload"}, LaunchMode::UsageError, u"", false},
        {{u"/json", u"a", u"/upload", u"/upload"}, LaunchMode::UsageError, u"", false},
        {{u"/jsonx", u"a"}, LaunchMode::UsageError, u"", false},
        {{u"/x"}, LaunchMode::UsageError, u"", false},
        {{u"json", u"a"}, LaunchMode::UsageError, u"", false},
        {{u"/json", u"a", u"extra"}, LaunchMode::UsageError, u"", false},
    };
    for (const Case& c : cases) {
        const LaunchOptions options = ParseLaunchSwitches(c.arguments);
        // The case's position is found by subtracting the array's start from the case's address,
        // so a failure message names the failing row of the table.
        const size_t index = &c - cases;
        EXPECT_EQ(options.mode, c.mode) << "case " << index;
        // The file name and the upload flag are compared only when Json is expected. For every
        // other mode these two fields of the result are not checked.
        if (c.mode == LaunchMode::Json) {
            EXPECT_EQ(options.jsonFile, c.file) << "case " << index;
            EXPECT_EQ(options.upload, c.upload) << "case " << index;
        }
    }
}

// The argument is the whole command line, program name included. A quoted name may hold blanks,
// and an unquoted name ends at a blank. The answer is true only when something other than blanks
// follows the name. A closing quote followed directly by "/json x" with no blank still counts. An
// unclosed quote runs to the end of the line, so nothing follows the name.
TEST(CommandLineHasArguments, LooksPastTheProgramsName) {
    struct Case {
        const char16_t* line;
        bool has;
    } cases[] = {
        {u"menduro.exe", false},
        {u"menduro.exe  \t", false},
        {u"\"C:\\a b\\menduro.exe\"", false},
        {u"\"C:\\a b\\menduro.exe\" ", false},
        {u"\"C:\\a b\\menduro.exe\"/json x", true},
        {u"menduro.exe /?", true},
        {u"\"unclosed /json", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineHasArguments(c.line), c.has) << &c - cases;
}

namespace {

// Builds a row with a fixed name and importance, an empty repair text and no detail lines, so only
// the item number and the result word vary. The remaining fields take their defaults.
RowResult Row(int item, const char16_t* result) {
    return {item, u"名", u"一般", result, u"", {}};
}

} // namespace

// One table: each result word, its status, and the exit code of a passing run with that row.
TEST(RunResults, EachResultWordGivesItsStatusAndExitCode) {
    // Each result word is paired with its status string and with the exit code of a run in which
    // it stands between two passing rows. A "(n/m)" suffix keeps the status of the word it
    // follows. An empty result gives "none" and the could-not-check word gives "unknown", and both
    // count as warnings, not failures. A single character that only begins the pass word is judged
    // fail, so a word passes only when it matches in full.
    struct Case {
        const char16_t* result;
        const char* status;
        int exitCode;
    } cases[] = {
        {u"通过", "pass", EXIT_ALL_PASSED},
        {u"通过(2/2)", "pass", EXIT_ALL_PASSED},
        {u"警示", "warn", EXIT_WARNINGS},
        {u"提示", "note", EXIT_WARNINGS},
        {u"", "none", EXIT_WARNINGS},            // a row this run did not set verified nothing
        {u"无法检测", "unknown", EXIT_WARNINGS}, // a check that could not be made failed nothing
        {u"未通过", "fail", EXIT_FAILURES},
        {u"未通过(0/2)", "fail", EXIT_FAILURES},
        {u"通", "fail", EXIT_FAILURES},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(RowStatus(c.result), c.status) << c.status;
        // With passing rows on both sides, the exit code depends only on the tested row. For
        // example, pass, warn, pass gives EXIT_WARNINGS.
        const std::vector<RowResult> rows = {Row(1, u"通过"), Row(2, c.result), Row(3, u"通过")};
        EXPECT_EQ(RunExitCode(rows), c.exitCode) << c.status;
    }
    // A failure outweighs any warning, wherever it stands.
    EXPECT_EQ(RunExitCode({Row(1, u"警示"), Row(2, u"未通过"), Row(3, u"")}), EXIT_FAILURES);
    // A no-verdict row placed before a "(0/1)" failure still yields failures, so order does not
    // matter.
    EXPECT_EQ(RunExitCode({Row(1, u"无法检测"), Row(2, u"未通过(0/1)")}), EXIT_FAILURES);
}

// The document is parsed back as ordered_json so that key order can be checked as written.
TEST(RunResults, TheDocumentHoldsEveryFieldInOrderAsUtf8) {
    RunResults results;
    results.version = "1.0.0.0";
    // The offset is given in minutes east of UTC. Here 8*60 = 480 is written as "+08:00", and
    // -(3*60+30) = -210 as "-03:30".
    results.started = FormatIsoLocalTime({2026, 12, 6, 9, 5, 7}, 8 * 60);
    results.finished = FormatIsoLocalTime({2026, 12, 6, 9, 5, 31}, -(3 * 60 + 30));
    results.headline = u"发现1个问题：无法查询安全中心";
    // Row fields in order are item number, name, importance, result, repair, detail lines, cause
    // and duration in milliseconds. The rows are listed out of item order (13 before 12), and the
    // document keeps the listed order. The second detail line holds a quote and a backslash to
    // test escaping. A duration of -1 is written as null.
    results.rows = {
        {6,
         u"中心服务器",
         u"重要",
         u"通过(2/2)",
         u"已修复",
         {u"[1] : 127.0.0.11", u"a \"q\"\\"},
         CAUSE_NONE,
         1830},
        {7, u"用户服务器", u"重要", u"未通过(0/2)", u"", {}, CAUSE_USER_SILENT, 3001},
        {13, u"安全软件", u"一般", u"无法检测", u"", {}, CAUSE_SECURITY_CENTER_UNREACHABLE, 12},
        {12, u"LSP劫持", u"一般", u"", u"", {}, CAUSE_NONE, -1},
    };
    // The log holds CR LF line ends, an empty line, and a lone high surrogate 0xD800 followed by
    // 'x' with no final line end.
    results.log = SplitLogLines(u"[26-12-06 09:05:07] 开始\r\n\r\n第二\r\n\xD800x");
    // The exit code is the argument passed in. It is written as 1 here even though one row fails,
    // so the document does not recompute it from the rows.
    const std::string text = RunResultsJson(results, EXIT_WARNINGS);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);

    // Top-level keys are collected in the order the document holds them.
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"program", "version", "started", "finished",
                                              "exit_code", "upload", "headline", "rows", "log"}));
    EXPECT_EQ(json["program"], "Menduro");
    EXPECT_EQ(json["version"], "1.0.0.0");
    EXPECT_EQ(json["started"], "2026-12-06T09:05:07+08:00");
    EXPECT_EQ(json["finished"], "2026-12-06T09:05:31-03:30");
    EXPECT_EQ(json["exit_code"], 1);
    // No upload was set, so the field is null rather than missing.
    EXPECT_TRUE(json["upload"].is_null());
    EXPECT_EQ(json["headline"], "发现1个问题：无法查询安全中心");
    // The expected rows show that "id" comes from the item number, "status" from the result word,
    // and "cause" from the cause constant as a snake_case name, with CAUSE_NONE giving "".
    // "advice" is filled for user_silent but left empty for security_center_unreachable.
    const nlohmann::ordered_json expectedRows = nlohmann::ordered_json::parse(R"j([
        {"row": 6, "id": "center_servers", "name": "中心服务器", "importance": "重要",
         "result": "通过(2/2)", "status": "pass", "cause": "", "advice": "", "repair": "已修复",
         "duration_ms": 1830, "lines": ["[1] : 127.0.0.11", "a \"q\"\\"]},
        {"row": 7, "id": "user_servers", "name": "用户服务器", "importance": "重要",
         "result": "未通过(0/2)", "status": "fail", "cause": "user_silent",
         "advice": "请在防火墙中允许播放器使用UDP通信", "repair": "", "duration_ms": 3001,
         "lines": []},
        {"row": 13, "id": "security_software", "name": "安全软件", "importance": "一般",
         "result": "无法检测", "status": "unknown", "cause": "security_center_unreachable",
         "advice": "", "repair": "", "duration_ms": 12, "lines": []},
        {"row": 12, "id": "layered_providers", "name": "LSP劫持", "importance": "一般",
         "result": "", "status": "none", "cause": "", "advice": "", "repair": "",
         "duration_ms": null, "lines": []}])j");
    EXPECT_EQ(json["rows"], expectedRows);
    // The key order inside every row is checked separately from the values.
    for (const auto& row : json["rows"]) {
        std::vector<std::string> rowKeys;
        for (const auto& item : row.items())
            rowKeys.push_back(item.key());
        EXPECT_EQ(rowKeys,
                  (std::vector<std::string>{"row", "id", "name", "importance", "result", "status",
                                            "cause", "advice", "repair", "duration_ms", "lines"}));
    }
    // Empty lines stay; a lone surrogate is replaced, never written as broken UTF-8.
    EXPECT_EQ(json["log"], nlohmann::ordered_json::parse(
                               R"j(["[26-12-06 09:05:07] 开始", "", "第二", "\ufffdx"])j"));
}

// A script tells from "upload" whether the report reached the server, and where it was kept
// when it did not; the exit code stays the rows'.
TEST(RunResults, TheUploadFieldSaysWhatBecameOfTheReport) {
    // An absent upload is written as null. A present upload becomes an object with "sent" and
    // "saved_to", and an empty saved path is written as null rather than "".
    struct Case {
        std::optional<ReportUpload> upload;
        const char* json;
    } cases[] = {
        {std::nullopt, "null"},
        {ReportUpload{true, u""}, R"j({"sent": true, "saved_to": null})j"},
        {ReportUpload{false, u"C:\\Users\\张三\\Reports\\menduro-report-20261216-174500.txt"},
         R"j({"sent": false,
              "saved_to": "C:\\Users\\张三\\Reports\\menduro-report-20261216-174500.txt"})j"},
        {ReportUpload{false, u""}, R"j({"sent": false, "saved_to": null})j"},
    };
    for (const Case& c : cases) {
        RunResults results;
        // Only the upload differs between cases; every other field keeps its default.
        results.upload = c.upload;
        const nlohmann::ordered_json json =
            nlohmann::ordered_json::parse(RunResultsJson(results, EXIT_ALL_PASSED));
        EXPECT_EQ(json["upload"], nlohmann::ordered_json::parse(c.json)) << c.json;
        std::vector<std::string> keys;
        for (const auto& item : json["upload"].items())
            keys.push_back(item.key());
        // Key order is checked only for the object form, since null has no items.
        if (c.upload)
            EXPECT_EQ(keys, (std::vector<std::string>{"sent", "saved_to"}));
        // The exit code is the one passed in, whatever became of the upload.
        EXPECT_EQ(json["exit_code"], EXIT_ALL_PASSED);
    }
}

// A CR LF pair, a lone CR and a lone LF each end a line. A final line end adds no empty line, but
// an empty line between two line ends is kept, so "a\r\n\r\n" gives "a" and "".
TEST(SplitLogLines, CutsAtEveryLineEnd) {
    EXPECT_EQ(SplitLogLines(u""), std::vector<std::u16string>{});
    EXPECT_EQ(SplitLogLines(u"a\r\nb\r\n"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(SplitLogLines(u"a\rb\nc"), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_EQ(SplitLogLines(u"a\r\n\r\n"), (std::vector<std::u16string>{u"a", u""}));
}

// Scripts key on these names: they must never change.
TEST(RowName, EveryRowHasItsStableName) {
    // The loop indexes this array by offset from ROW_VERSION, so ROW_SECURITY must lie ten above
    // ROW_VERSION to cover all eleven names. ROW_NONE and ROW_DNS have empty names.
    const char* expected[] = {
        "player_version", "install_dir",       "cache_dir",         "service_alive",
        "service_talk",   "center_servers",    "user_servers",      "os_version",
        "disk_space",     "layered_providers", "security_software",
    };
    for (int row = ROW_VERSION; row <= ROW_SECURITY; ++row)
        EXPECT_STREQ(RowName(row), expected[row - ROW_VERSION]) << row;
    EXPECT_STREQ(RowName(ROW_NONE), "");
    EXPECT_STREQ(RowName(ROW_DNS), "");
}
