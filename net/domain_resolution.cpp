// Resolves the maker's host names one after the other, logging every address, and notes which
// addresses of the center server host are listed center servers. No lookup runs on the window
// thread: the chain starts on the worker, and when a lookup blocks past TIMER_DNS the window
// thread logs the time-out and hands the next host to a thread of its own. The blocked lookup
// is abandoned: whatever it answers later is dropped.
#include "net/domain_resolution.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "base/ansi_text.h"
#include "base/shell_state.h"
#include "net/server_tests.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <process.h>

#include <atomic>

namespace {

constexpr UINT DNS_TIMEOUT_MS = 5000;
constexpr int CENTER_HOST = 1;
constexpr unsigned HOST_SLOTS = 8; // a lookup's ticket keeps its host index below this

// Index of the next host to look up. Taking a host reads and advances it in one step, so no
// two chains take the same host.
std::atomic<int> DnsPosition;

// The ticket of the lookup that TIMER_DNS is armed for, 0 when none: a serial number times
// HOST_SLOTS plus the host index. Whichever takes it first, the lookup's answer or the
// time-out, owns the outcome; the other finds it gone and does nothing.
std::atomic<unsigned> LookupInFlight;
std::atomic<unsigned> LookupSerial;

struct Lookup {
    unsigned run;
    int index;
};

void LogAddresses(const std::string& name, const hostent* host) {
    const std::wstring wideName = EscapeControlChars(AnsiToWide(name));
    const bool resolved = host && host->h_length >= 4 && host->h_addr_list[0];
    NoteNameLookup(resolved);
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

bool TakeNextHost(unsigned run, Lookup* lookup) {
    if (run != CurrentRun)
        return false;
    const int index = DnsPosition.fetch_add(1);
    if (index >= DOMAIN_COUNT)
        return false;
    *lookup = {run, index};
    return true;
}

// Looks the hosts up on the calling thread, one after the other, until a lookup is abandoned
// or no host is left. Never called on the window thread.
void ResolveChain(Lookup lookup) {
    do {
        const std::string& name = DomainList[lookup.index];
        const std::wstring wideName = EscapeControlChars(AnsiToWide(name));
        WriteLog(LOG_STAMP, ROW_NONE, L"开始解析域名%s.....\r\n", wideName.c_str());
        WriteLog(0, ROW_NONE, L"-------------------------------------\r\n");
        unsigned ticket = (++LookupSerial) * HOST_SLOTS + lookup.index;
        LookupInFlight = ticket;
        SetTimer(MainWindow, TIMER_DNS, DNS_TIMEOUT_MS, nullptr);
        const hostent* host = gethostbyname(name.c_str());
        if (!LookupInFlight.compare_exchange_strong(ticket, 0) || lookup.run != CurrentRun)
            return; // timed out, or a new run started, while the lookup was blocked
        KillTimer(MainWindow, TIMER_DNS);
        LogAddresses(name, host);
        WriteLog(0, ROW_NONE, L"------------------------------------\r\n");
        WriteLog(LOG_STAMP, ROW_NONE, L"完成解析域名%s\r\n\r\n", wideName.c_str());
    } while (TakeNextHost(lookup.run, &lookup));
}

unsigned __stdcall LookupThread(void* argument) {
    auto* lookup = static_cast<Lookup*>(argument);
    JoinRun(lookup->run);
    ResolveChain(*lookup);
    delete lookup;
    return 0;
}

// Goes on with the chain on a new thread, which ends by itself.
void ResolveOnNewThread(const Lookup& lookup) {
    auto* job = new Lookup(lookup);
    const uintptr_t thread = _beginthreadex(nullptr, 0, LookupThread, job, 0, nullptr);
    if (thread)
        CloseHandle(reinterpret_cast<HANDLE>(thread));
    else
        delete job;
}

} // namespace

void StartDomainResolution() {
    Lookup first;
    if (TakeNextHost(JoinedRun(), &first))
        ResolveChain(first);
}

void OnDnsTimeout() {
    KillTimer(MainWindow, TIMER_DNS); // the next lookup arms it again
    const unsigned ticket = LookupInFlight.exchange(0);
    if (ticket == 0)
        return; // the lookup answered just before its time-out came through
    const int index = static_cast<int>(ticket % HOST_SLOTS);
    NoteNameLookup(false);
    WriteLog(0, ROW_NONE, L"%s 域名解析超时\r\n",
             EscapeControlChars(AnsiToWide(DomainList[index])).c_str());
    Lookup next;
    if (TakeNextHost(CurrentRun, &next))
        ResolveOnNewThread(next);
}

void ResetDomainResolution() {
    DnsPosition = 0;
    LookupInFlight = 0;
}
