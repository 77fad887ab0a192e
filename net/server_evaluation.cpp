// Evaluates the server tests: fills the two server rows and repairs the downloader's
// configuration and the hosts file when the machine's name resolution does not lead to a
// working server.
#include "net/server_evaluation.h"

#include "net/evaluation_rules.h"
#include "net/hosts_repair.h"
#include "net/request_frames.h"
#include "net/server_tests.h"
#include "results/result_sink.h"
#include "results/run_number.h"
#include "system/os_version_check.h"

#include <shlobj.h>

#include <cstdio>

std::wstring DownloaderConfigPath;

namespace {

constexpr wchar_t CONFIG_SECTION[] = L"P2PBase";

std::wstring FromU16(const std::u16string& text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

void LocateDownloaderConfig() {
    wchar_t appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE))
        return;
    const std::wstring candidate = FromU16(
        DownloaderConfigCandidate(reinterpret_cast<const char16_t*>(appData), OsMajorVersion));
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
        DownloaderConfigPath = candidate;
}

bool WriteConfigKey(const wchar_t* key, const std::wstring& value) {
    return WritePrivateProfileStringW(CONFIG_SECTION, key, value.c_str(),
                                      DownloaderConfigPath.c_str()) != FALSE;
}

bool RepairCenterServer(const std::wstring& addressText) {
    LocateDownloaderConfig();
    if (!DownloaderConfigPath.empty()) {
        if (WriteConfigKey(L"force_udp_cp_host", addressText))
            WriteLog(0, ROW_CENTER, L"中心服务器修复 - 修复配置OK\r\n");
        else
            WriteLog(0, ROW_CENTER, L"中心服务器修复 - 修复配置失败\r\n");
    }
    const int rc = RepairHostsFile(addressText);
    if (rc == 0) {
        WriteLog(0, ROW_CENTER, L"中心服务器修复 - 修改Host成功\r\n");
        return true;
    }
    WriteLog(0, ROW_CENTER, L"中心服务器修复 - 修改Host失败（errorcode=%d）\r\n", rc);
    return false;
}

// The user repair looks for the configuration file itself when no center repair has found
// it, so that a failing user server is repaired even when the center servers are fine.
bool RepairUserServer(const std::wstring& addressPortText) {
    if (DownloaderConfigPath.empty())
        LocateDownloaderConfig();
    if (DownloaderConfigPath.empty())
        return false;
    if (WriteConfigKey(L"force_udp_up_host", addressPortText)) {
        WriteLog(0, ROW_USER, L"用户服务器修复 - 修复配置OK\r\n");
        return true;
    }
    WriteLog(0, ROW_USER, L"用户服务器修复 - 修复配置失败\r\n");
    return false;
}

struct Snapshot {
    std::vector<ServerRequest> requests;
    bool resolvedCenterEmpty;
    std::vector<std::wstring> centerEntries;
    size_t userEntries;
    bool listDownloaded;
};

Snapshot TakeSnapshot() {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    return {PendingRequests, ResolvedCenterAddrs.empty(), CenterServerList, UserServerList.size(),
            ServerListState != LIST_NOT_DOWNLOADED};
}

std::vector<RequestOutcome> Outcomes(const std::vector<ServerRequest>& requests) {
    std::vector<RequestOutcome> outcomes;
    for (const ServerRequest& r : requests)
        outcomes.push_back({r.command != CMD_LOGIN, r.state == REQUEST_ANSWERED, r.dnsLinked,
                            r.replyTick - r.sendTick, r.address, r.port, r.replyCounted});
    return outcomes;
}

std::vector<ServerEndpoint> CenterEndpoints(const std::vector<std::wstring>& entries) {
    std::vector<ServerEndpoint> endpoints;
    for (const std::wstring& entry : entries) {
        const ServerAddr server = DecodeServerEntry(entry);
        endpoints.push_back({server.address, server.port});
    }
    return endpoints;
}

// A repair needs an answered server to point at; without one it is skipped. The repair words
// of an earlier run are cleared first: they must not stand beside this run's failed repair.
// A replaced run repairs nothing.
void RunRepairs(const Snapshot& snapshot, const Evaluation& e) {
    if (!RunIsCurrent())
        return;
    SetRowCell(ROW_CENTER, CELL_REPAIR, L"");
    SetRowCell(ROW_USER, CELL_REPAIR, L"");
    if ((snapshot.resolvedCenterEmpty || e.centerRepair) && e.chosenCenter >= 0) {
        const ServerRequest& chosen = snapshot.requests[e.chosenCenter];
        if (RepairCenterServer(AddressText(chosen.address)))
            SetRowCell(ROW_CENTER, CELL_REPAIR, L"已修复");
    }
    if (e.userRepair && e.chosenUser >= 0) {
        const ServerRequest& chosen = snapshot.requests[e.chosenUser];
        const std::wstring text = AddressText(chosen.address) + L":" + std::to_wstring(chosen.port);
        if (RepairUserServer(text))
            SetRowCell(ROW_USER, CELL_REPAIR, L"已修复");
    }
}

void ShowRow(int row, bool pass, int passed, size_t entries, RowCause cause) {
    wchar_t text[64];
    _snwprintf(text, 63, L"%s(%d/%d)", pass ? L"通过" : L"未通过", passed,
               static_cast<int>(entries));
    text[63] = L'\0';
    SetRowVerdict(row, text, cause);
    SetRowCell(row, CELL_DETAILS, L"详情");
}

} // namespace

// A request that failed fails its row however the wait ended, so the time-out flag changes
// nothing here.
void EvaluateServerTests(bool) {
    const Snapshot snapshot = TakeSnapshot();
    const std::vector<RequestOutcome> outcomes = Outcomes(snapshot.requests);
    const Evaluation e =
        EvaluateOutcomes(outcomes, CenterEndpoints(snapshot.centerEntries), snapshot.userEntries);
    RunRepairs(snapshot, e);
    // The download's own line belongs to no row: the server rows say why they tested nothing.
    if (!snapshot.listDownloaded) {
        WriteLog(3, ROW_CENTER, L"IP列表下载失败，没有可测试的中心服务器\r\n");
        WriteLog(3, ROW_USER, L"IP列表下载失败，没有可测试的用户服务器\r\n");
    }
    WriteLog(LOG_STAMP, ROW_NONE,
             e.centerPass ? L"中心服务器 测试成功\r\n" : L"中心服务器 测试失败\r\n\r\n");
    ShowRow(
        ROW_CENTER, e.centerPass, e.centerPassed, snapshot.centerEntries.size(),
        ServerRowCause(e, true, snapshot.listDownloaded, snapshot.centerEntries.size(), outcomes));
    WriteLog(LOG_STAMP, ROW_NONE,
             e.userPass ? L"用户服务器 测试成功\r\n\r\n" : L"用户服务器 测试失败\r\n\r\n");
    ShowRow(ROW_USER, e.userPass, e.userPassed, snapshot.userEntries,
            ServerRowCause(e, false, snapshot.listDownloaded, snapshot.userEntries, outcomes));
}
