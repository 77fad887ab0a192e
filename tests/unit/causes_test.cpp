// The cause table (every cause has its name, its meaning and a next step that fits a row) and
// the headline rule that names the most important cause of a run.
#include "results/causes.h"
#include "results/headline.h"
#include "results/log_rows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every value strictly between CAUSE_NONE and CAUSE_COUNT is walked, so a cause added to the
// enumeration is checked without editing this test.
TEST(Causes, EveryCauseHasANameAMeaningAndAShortNextStep) {
    std::set<std::string> names;
    for (int i = CAUSE_NONE + 1; i < CAUSE_COUNT; ++i) {
        const RowCause cause = static_cast<RowCause>(i);
        const CauseText& text = TextOfCause(cause);
        // The id must be non-empty, unique across all causes, and made only of lowercase ASCII
        // letters and underscores.
        const std::string name = text.id;
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(names.insert(name).second) << "name used twice: " << name;
        for (const char c : name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << name;
        EXPECT_GT(std::u16string(text.problem).size(), 0u) << name;
        // One short sentence: it must fit a tooltip and the top of "详情".
        EXPECT_LE(std::u16string(text.advice).size(), 60u) << name;
        // Display text is required for every real cause, including the ones whose advice string is
        // empty.
        EXPECT_FALSE(AdviceDisplay(cause).empty()) << name;
    }
    // Both ends of the range map to an empty id: CAUSE_NONE and the out-of-range value
    // CAUSE_COUNT. CAUSE_NONE also has no display text.
    EXPECT_EQ(std::string(TextOfCause(CAUSE_NONE).id), "");
    EXPECT_EQ(AdviceDisplay(CAUSE_NONE), u"");
    EXPECT_EQ(std::string(TextOfCause(static_cast<RowCause>(CAUSE_COUNT)).id), "");
}

// Only a check that could not be made, or an entry nobody can check, leaves nothing to do;
// every problem the user can act on has a step.
TEST(Causes, NothingToDoOnlyWhereNothingCouldBeChecked) {
    // Exactly these five causes have empty advice. Any other cause with empty advice fails the
    // loop below, and so does any of these five if it is given advice.
    const std::set<RowCause> nothingToDo = {
        CAUSE_PROVIDERS_UNCHECKED,         CAUSE_PROVIDER_CATALOGUE_UNREADABLE,
        CAUSE_SECURITY_CENTER_UNREACHABLE, CAUSE_OS_VERSION_UNREADABLE,
        CAUSE_DRIVES_UNREADABLE,
    };
    for (int i = CAUSE_NONE + 1; i < CAUSE_COUNT; ++i) {
        const RowCause cause = static_cast<RowCause>(i);
        EXPECT_EQ(std::u16string(TextOfCause(cause).advice).empty(), nothingToDo.count(cause) > 0)
            << TextOfCause(cause).id;
    }
    // The display joins a cause line and an advice line with CR LF. Where the advice string is
    // empty, a fixed no-action line is shown rather than a blank.
    EXPECT_EQ(AdviceDisplay(CAUSE_SECURITY_CENTER_UNREACHABLE),
              u"原因：无法查询安全中心（本系统没有安全中心，或WMI不可用）\r\n建议：无需处理");
    EXPECT_EQ(AdviceDisplay(CAUSE_SERVICE_NOT_RUNNING),
              u"原因：播放器后台服务没有运行\r\n建议：请重新启动播放器");
}

namespace {

// One row to overwrite in the passing run that RunWith builds: the row id, its result text and its
// cause.
struct Change {
    int row;
    const char16_t* result;
    RowCause cause;
};

// A run whose eleven rows passed, but for the changes.
std::vector<RowFinding> RunWith(std::initializer_list<Change> changes) {
    // Rows are pushed in order from ROW_VERSION through ROW_SECURITY, so a change finds its slot
    // at row - ROW_VERSION. This relies on those row ids being consecutive. The center and user
    // rows pass with a count in the result; the others pass with the bare pass text.
    std::vector<RowFinding> rows;
    for (int row = ROW_VERSION; row <= ROW_SECURITY; ++row)
        rows.push_back(
            {row, row == ROW_CENTER || row == ROW_USER ? u"通过(2/2)" : u"通过", CAUSE_NONE});
    for (const Change& change : changes)
        rows[change.row - ROW_VERSION] = {change.row, change.result, change.cause};
    return rows;
}

} // namespace

TEST(Headline, CountsTheProblemsAndNamesTheMostImportantCause) {
    // Going by the case names, the first figure is the names looked up and the second the names
    // resolved. So {5, 0} means every lookup failed, and {0, 0} means none was made.
    const NameLookups resolved = {5, 5};
    const NameLookups noneResolved = {5, 0};
    const Change downloadFailedCenter = {ROW_CENTER, u"未通过(0/0)", CAUSE_LIST_DOWNLOAD_FAILED};
    const Change downloadFailedUser = {ROW_USER, u"未通过(0/0)", CAUSE_LIST_DOWNLOAD_FAILED};
    const Change centerSilent = {ROW_CENTER, u"未通过(0/3)", CAUSE_CENTER_SILENT};
    const Change userSilent = {ROW_USER, u"未通过(0/2)", CAUSE_USER_SILENT};
    // A check that could not be made is kept apart from the problem count. With the two download
    // failures it makes three changed rows, yet the headline says 2 problems.
    const Change noSecurityCentre = {ROW_SECURITY, u"无法检测", CAUSE_SECURITY_CENTER_UNREACHABLE};
    // Two worked cases follow. In the player-not-installed case, five rows change but only three
    // are counted, because the install and cache rows have an empty result and no cause. Silent
    // servers read as blocked UDP only while names resolved; with none resolved, the center
    // silence stands as the cause.
    struct Case {
        const char* name;
        std::vector<RowFinding> rows;
        NameLookups names;
        RowCause cause;
        std::u16string headline;
    } cases[] = {
        {"every row passed", RunWith({}), resolved, CAUSE_NONE, u"检测完成，未发现问题"},
        {"a check that could not be made is no problem found, but is said",
         RunWith({noSecurityCentre}), resolved, CAUSE_NONE, u"检测完成，未发现问题（1项无法检测）"},
        {"a run that set no verdict",
         {{ROW_VERSION, u"", CAUSE_NONE}, {ROW_OS, u"", CAUSE_NONE}},
         resolved,
         CAUSE_NONE,
         u"检测未完成"},
        {"the download and every name failed: no network",
         RunWith({downloadFailedCenter, downloadFailedUser, noSecurityCentre}), noneResolved,
         CAUSE_NO_NETWORK,
         u"发现2个问题：本机连不上网络：服务器列表下载失败，域名也全部解析失败，"
         u"请检查网线、无线网络或代理设置，再重新检测"},
        {"the download failed while names resolved",
         RunWith({downloadFailedCenter, downloadFailedUser}), resolved, CAUSE_LIST_DOWNLOAD_FAILED,
         u"发现2个问题：服务器列表下载失败，请检查网络连接或代理设置，再重新检测"},
        {"the download failed and no name was looked up",
         RunWith({downloadFailedCenter, downloadFailedUser}),
         {0, 0},
         CAUSE_LIST_DOWNLOAD_FAILED,
         u"发现2个问题：服务器列表下载失败，请检查网络连接或代理设置，再重新检测"},
        {"every server silent, names and list fine: UDP blocked",
         RunWith({centerSilent, userSilent}), resolved, CAUSE_UDP_BLOCKED,
         u"发现2个问题：本网络屏蔽了UDP：域名解析和列表下载正常，服务器却全部无响应，"
         u"请在防火墙或路由器中允许播放器使用UDP通信"},
        {"only the user servers silent", RunWith({userSilent}), resolved, CAUSE_USER_SILENT,
         u"发现1个问题：用户服务器全部无响应，请在防火墙中允许播放器使用UDP通信"},
        {"silent servers with no name resolved are not a blocked network",
         RunWith({centerSilent, userSilent}), noneResolved, CAUSE_CENTER_SILENT,
         u"发现2个问题：中心服务器全部无响应，请在防火墙中允许播放器使用UDP通信"},
        {"the service not alive comes before the servers and the cache",
         RunWith({{ROW_CACHE_DIR, u"警示", CAUSE_CACHE_DISK_LOW},
                  {ROW_SERVICE_ALIVE, u"未通过", CAUSE_SERVICE_NOT_RUNNING},
                  {ROW_SERVICE_TALK, u"未通过", CAUSE_SERVICE_NOT_RUNNING},
                  {ROW_USER, u"未通过(1/2)", CAUSE_USER_FAILED}}),
         resolved, CAUSE_SERVICE_NOT_RUNNING,
         u"发现4个问题：播放器后台服务没有运行，请重新启动播放器"},
        {"a player not installed outweighs everything",
         RunWith({{ROW_VERSION, u"未通过", CAUSE_PLAYER_NOT_INSTALLED},
                  {ROW_INSTALL_DIR, u"", CAUSE_NONE},
                  {ROW_CACHE_DIR, u"", CAUSE_NONE},
                  downloadFailedCenter,
                  downloadFailedUser}),
         noneResolved, CAUSE_PLAYER_NOT_INSTALLED,
         u"发现3个问题：本机没有安装OrvanePlayer播放器，请先安装OrvanePlayer播放器，再重新检测"},
        {"a note with nothing to do is a problem without a step",
         RunWith({{ROW_LSP, u"提示", CAUSE_PROVIDERS_UNCHECKED}, noSecurityCentre}), resolved,
         CAUSE_PROVIDERS_UNCHECKED, u"发现1个问题：部分Winsock目录项无法检查"},
        {"a problem without a cause still counts", RunWith({{ROW_DISK, u"未通过", CAUSE_NONE}}),
         resolved, CAUSE_NONE, u"发现1个问题，请查看各项详情"},
    };
    // Each case checks the chosen cause and the full headline, which combines the problem count
    // with that cause's advice or a generic pointer to the details.
    for (const Case& c : cases) {
        EXPECT_EQ(HeadlineCause(c.rows, c.names), c.cause) << c.name;
        EXPECT_EQ(RunHeadline(c.rows, c.names), c.headline) << c.name;
    }
}
