// The cause table: for every cause a run can find, its name, what it means and the next step.
#include "results/causes.h"

#include <iterator>

namespace {

// Indexed by RowCause value: entry 0, all empty, stands for CAUSE_NONE, and each later entry sits
// at its cause's enum position. Empty advice marks causes with nothing for the user to do.
const CauseText CAUSES[] = {
    {"", u"", u""},
    {"player_not_installed", u"本机没有安装OrvanePlayer播放器",
     u"请先安装OrvanePlayer播放器，再重新检测"},
    {"no_network", u"本机连不上网络：服务器列表下载失败，域名也全部解析失败",
     u"请检查网线、无线网络或代理设置，再重新检测"},
    {"udp_blocked", u"本网络屏蔽了UDP：域名解析和列表下载正常，服务器却全部无响应",
     u"请在防火墙或路由器中允许播放器使用UDP通信"},
    {"service_not_running", u"播放器后台服务没有运行", u"请重新启动播放器"},
    {"list_download_failed", u"服务器列表下载失败", u"请检查网络连接或代理设置，再重新检测"},
    {"center_silent", u"中心服务器全部无响应", u"请在防火墙中允许播放器使用UDP通信"},
    {"user_silent", u"用户服务器全部无响应", u"请在防火墙中允许播放器使用UDP通信"},
    {"list_empty", u"服务器列表中没有可测试的服务器", u"请稍后重新检测；仍然如此请上报检测日志"},
    {"service_unreachable", u"无法与播放器后台服务通信",
     u"请在安全软件中允许播放器，再重新启动播放器"},
    {"service_table_unusable", u"播放器后台服务的状态表无法读取",
     u"请重新启动播放器；仍然如此请重启电脑"},
    {"cache_not_writable", u"缓存目录不可写，修复失败", u"请在播放器设置中另选一个缓存目录"},
    {"cache_not_a_place", u"缓存目录不可写，且不在可以存放缓存的位置，未修复",
     u"请在播放器设置中另选一个缓存目录"},
    {"cache_recreated", u"缓存目录不可写，已重新创建", u"请重新启动播放器"},
    {"cache_disk_low", u"缓存目录所在磁盘的空闲空间不足1GB",
     u"请清理该磁盘，或在播放器设置中另选缓存目录"},
    {"player_exe_missing", u"播放器主程序缺失，读不到它的版本", u"请重新安装OrvanePlayer播放器"},
    {"center_failed", u"部分中心服务器没有正常应答", u"请稍后重新检测；仍然如此请上报检测日志"},
    {"user_failed", u"部分用户服务器没有正常应答", u"请稍后重新检测；仍然如此请上报检测日志"},
    {"cache_path_unset", u"播放器还没有设置缓存目录", u"请启动播放器，在设置中选择缓存目录"},
    {"config_too_large", u"播放器配置文件大于1MB，没有读取", u"请重新安装播放器以恢复配置文件"},
    {"config_unreadable", u"播放器配置文件无法打开",
     u"请关闭播放器等占用配置文件的程序，再重新检测"},
    {"providers_unchecked", u"部分Winsock目录项无法检查", u""},
    {"provider_catalogue_unreadable", u"Winsock目录无法读取", u""},
    {"security_center_unreachable", u"无法查询安全中心（本系统没有安全中心，或WMI不可用）", u""},
    {"os_version_unreadable", u"无法读取系统版本", u""},
    {"drives_unreadable", u"无法读取磁盘列表", u""},
};
static_assert(std::size(CAUSES) == CAUSE_COUNT, "every cause has its texts, in enum order");

} // namespace

const CauseText& TextOfCause(RowCause cause) {
    // Any value not strictly between CAUSE_NONE and CAUSE_COUNT falls back to the empty entry
    // instead of reading past the array.
    return cause > CAUSE_NONE && cause < CAUSE_COUNT ? CAUSES[cause] : CAUSES[CAUSE_NONE];
}

std::u16string AdviceDisplay(RowCause cause) {
    const CauseText& text = TextOfCause(cause);
    // An empty id means CAUSE_NONE or an out-of-range value: no advice text at all.
    if (!*text.id)
        return u"";
    // Causes with empty advice still show their problem, with a fixed advice text in place of the
    // blank.
    const std::u16string advice = *text.advice ? text.advice : u"无需处理";
    // E.g. service_not_running gives the 原因 line with its problem, CR LF, then the 建议 line with
    // 请重新启动播放器.
    return u"原因：" + std::u16string(text.problem) + u"\r\n建议：" + advice;
}
