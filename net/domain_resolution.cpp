// Resolves the maker's host names one after the other, logging every address, and notes which
// addresses of the center server host are listed center servers. A lookup that blocks is cut
// short by TIMER_DNS: the window thread then goes on with the next host while the blocked one
// finishes by itself.
#include "net/domain_resolution.h"

#include "app/ansi_text.h"
#include "app/ids.h"
#include "app/main_window.h"
#include "app/shell_state.h"
#include "net/server_tests.h"
#include "run/check_run.h"
#include "run/log_sink.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr UINT DNS_TIMEOUT_MS = 5000;
constexpr int CENTER_HOST = 1;

// Index of the next host to look up. Taking a host reads and advances it in one step, so the
// worker's chain and the time-out path never take the same host.
std::atomic<int> DnsPosition;

void LogAddresses(const std::string& name, const hostent* host) {
    const std::wstring wideName = AnsiToWide(name);
    if (!host || host->h_length < 4) {
        WriteLog(3, ROW_DNS, L"%s 解析失败\r\n\r\n", wideName.c_str());
        return;
    }
    for (int i = 0; host->h_addr_list[i]; ++i) {
        const auto* octets = reinterpret_cast<const uint8_t*>(host->h_addr_list[i]);
        WriteLog(0, ROW_DNS, L"[%d] : %u.%u.%u.%u\r\n", i + 1, octets[0], octets[1], octets[2],
                 octets[3]);
        uint32_t address;
        memcpy(&address, octets, sizeof address);
        if (name == DomainList[CENTER_HOST])
            NoteResolvedCenter(address);
    }
}

void ResolveHost(const std::string& name);

void ResolveNextHost() {
    if (!RunIsCurrent())
        return;
    const int index = DnsPosition.fetch_add(1);
    if (index < DOMAIN_COUNT)
        ResolveHost(DomainList[index]);
}

void ResolveHost(const std::string& name) {
    const std::wstring wideName = AnsiToWide(name);
    WriteLog(LOG_STAMP, ROW_NONE, L"开始解析域名%s.....\r\n", wideName.c_str());
    WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
    SetTimer(MainWindow, TIMER_DNS, DNS_TIMEOUT_MS, nullptr);
    const hostent* host = gethostbyname(name.c_str());
    if (!RunIsCurrent())
        return; // a new run started while this lookup was blocked
    LogAddresses(name, host);
    KillTimer(MainWindow, TIMER_DNS);
    WriteLog(0, ROW_NONE, L"------------------------------------\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"完成解析域名%s\r\n\r\n", wideName.c_str());
    ResolveNextHost();
}

} // namespace

void StartDomainResolution() {
    ResolveNextHost();
}

void OnDnsTimeout() {
    const int last = std::min<int>(DnsPosition, DOMAIN_COUNT) - 1;
    if (last >= 0)
        WriteLog(0, ROW_NONE, L"%s 域名解析超时\r\n", AnsiToWide(DomainList[last]).c_str());
    ResolveNextHost();
}

void ResetDomainResolution() {
    DnsPosition = 0;
}
