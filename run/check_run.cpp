// Starts and stops check runs, runs the worker thread, and decides when the server tests are
// finished.
#include "run/check_run.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "base/settings.h"
#include "base/shell_state.h"
#include "install/installation_check.h"
#include "install/local_service_check.h"
#include "net/domain_resolution.h"
#include "net/server_evaluation.h"
#include "net/server_exchange.h"
#include "net/server_list.h"
#include "net/server_tests.h"
#include "results/result_sink.h"
#include "results/run_number.h"
#include "run/ip_list_download.h"
#include "run/log_view.h"
#include "system/disk_space_check.h"
#include "system/layered_provider_check.h"
#include "system/os_version_check.h"
#include "system/security_software_check.h"

#include <process.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int FinishTicks;

namespace {
bool InProgress; // window thread only, like everything here
bool EndedOnce;
std::vector<RunListener> Listeners;
} // namespace

namespace {

constexpr DWORD DEFAULT_DOWNLOAD_TIMEOUT_MS = 16000;
constexpr DWORD STOP_WAIT_MS = 2000;
constexpr int LAST_PATIENT_TICK = 5;

// The worker writes to the windows by sent messages, so it may be waiting for this thread:
// wait for it while still handling the messages it sends, for at most STOP_WAIT_MS in all.
void WaitForWorker(HANDLE thread) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start; // unsigned: right across the wrap
        if (elapsed >= STOP_WAIT_MS)
            return;
        const DWORD woke =
            MsgWaitForMultipleObjects(1, &thread, FALSE, STOP_WAIT_MS - elapsed, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            return;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The local checks, each to its end in their order, on a thread of their own while the worker
// downloads the server list.
unsigned __stdcall LocalChecks(void* run) {
    JoinRun(static_cast<unsigned>(reinterpret_cast<uintptr_t>(run)));
    using Check = void (*)();
    const Check checks[] = {
        CheckOsVersion,    CheckInstallation,     CheckDiskSpace,
        CheckLocalService, CheckLayeredProviders, [] { CheckSecuritySoftware(); },
    };
    for (const Check check : checks) {
        if (!RunIsCurrent())
            return 0;
        check();
    }
    return 0;
}

// The download no longer waits for the local checks, which take about as long as the run's
// own waits; nothing it has to say is written before they have ended, so the log still reads
// in the order of the checks: the local checks, the download, the server list and the server
// tests. Every run ends through the evaluation: after a failed download its lists are empty
// and the server rows fail, having verified nothing.
void RunChecks() {
    void* run = reinterpret_cast<void*>(static_cast<uintptr_t>(JoinedRun()));
    HANDLE local =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, LocalChecks, run, 0, nullptr));
    if (!local)
        LocalChecks(run);
    NoteCheckStarted({ROW_CENTER, ROW_USER}); // the server rows' check begins with the list
    const HRESULT result = RunIsCurrent() ? DownloadServerList() : E_ABORT;
    if (local) {
        WaitForSingleObject(local, INFINITE);
        CloseHandle(local);
    }
    if (!RunIsCurrent())
        return;
    if (FAILED(result)) {
        ReportDownloadFailure(result);
    } else {
        ParseServerListFile();
        StartDomainResolution();
        RunCenterServerTest();
        RunUserServerTest();
    }
    // Checked and armed under the lock under which a new run takes its number, and that run
    // kills the poll after taking it: a stopped run's poll never survives into the next run.
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (RunIsCurrent())
        SetTimer(MainWindow, TIMER_FINISH, 1000, nullptr);
}

unsigned __stdcall CheckWorker(void* argument) {
    auto* job = static_cast<CDownloadFiles*>(argument);
    if (!job)
        return 0;
    JoinRun(job->RunNumber);
    // The run-time keeps one generator per thread: seeded elsewhere, the padding of the
    // requests would be the same in every run.
    std::srand(GetTickCount() ^ (GetCurrentThreadId() << 16));
    RunChecks();
    return 0;
}

bool StartWorker() {
    NotifyWindow = MainWindow;
    if (DownloadJob.TimeoutMs == 0)
        DownloadJob.TimeoutMs = DEFAULT_DOWNLOAD_TIMEOUT_MS;
    DownloadJob.StopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!DownloadJob.StopEvent)
        return false;
    DownloadJob.RunNumber = CurrentRun;
    unsigned threadId = 0;
    DownloadJob.Thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, CheckWorker, &DownloadJob, CREATE_SUSPENDED, &threadId));
    if (!DownloadJob.Thread)
        return false;
    DownloadJob.ThreadId = threadId;
    if (DownloadJob.TimeoutMs)
        StartDownloadTimer();
    return ResumeThread(DownloadJob.Thread) != static_cast<DWORD>(-1);
}

// A target path that does not fit is left empty, which fails the download: a cut path would
// download the list to one file while the parser reads another.
void SetDownloadTarget() {
    const std::wstring host = ReadSetting(SETTING_IPLIST_HOST);
    _snwprintf(DownloadJob.Url, std::size(DownloadJob.Url) - 1,
               L"http://%s/Browser/check_iplist.png", host.c_str());
    DownloadJob.Url[std::size(DownloadJob.Url) - 1] = L'\0';
    const std::wstring target = ServerListPath();
    DownloadJob.TargetPath[0] = L'\0';
    if (target.size() < std::size(DownloadJob.TargetPath))
        lstrcpynW(DownloadJob.TargetPath, target.c_str(), std::size(DownloadJob.TargetPath));
}

void AnnounceRun(RunEvent event) {
    for (const RunListener listener : Listeners)
        listener(event);
}

// From here on the worker of the run leaves at its next step.
void RetireCurrentRun() {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    ++CurrentRun;
}

} // namespace

void StartCheckRun() {
    // The old worker is stopped first, so that none of its lines opens the new run's log.
    StopWorker();
    InProgress = true;
    AnnounceRun(RunEvent::Started);
    ResetLogView();
    // A row shows only what this run verified: none keeps an earlier run's verdict.
    ResetRunResults();
    ResetServerTests();
    ResetDomainResolution();
    // The previous run's finish poll would otherwise evaluate this run before it has sent
    // anything, and its name resolution time-out would log about this run's hosts.
    KillTimer(MainWindow, TIMER_FINISH);
    KillTimer(MainWindow, TIMER_DNS);
    FinishTicks = 0;
    ReplyCount = 0;
    SetDownloadTarget();
    // Without a worker the run can never reach its evaluation: it ends here, verifying nothing.
    if (!StartWorker()) {
        OutputDebugStringW(L"The check run could not be started\r\n");
        EndCheckRun();
    }
}

void StopWorker() {
    RetireCurrentRun();
    StopDownloadTimer();
    if (DownloadJob.StopEvent) {
        SetEvent(DownloadJob.StopEvent);
        AbortDownload();
        if (DownloadJob.Thread)
            WaitForWorker(DownloadJob.Thread);
    }
    if (DownloadJob.Thread)
        CloseHandle(DownloadJob.Thread);
    DownloadJob.Thread = nullptr;
    DownloadJob.ThreadId = 0;
    if (DownloadJob.StopEvent)
        CloseHandle(DownloadJob.StopEvent);
    DownloadJob.StopEvent = nullptr;
}

bool RunInProgress() {
    return InProgress;
}

bool AnyRunEnded() {
    return EndedOnce;
}

void EndCheckRun() {
    InProgress = false;
    EndedOnce = true;
    AnnounceRun(RunEvent::Ended);
}

void ListenToRuns(RunListener listener) {
    if (std::find(Listeners.begin(), Listeners.end(), listener) == Listeners.end())
        Listeners.push_back(listener);
}

void OnFinishTick() {
    ++FinishTicks;
    // Every center server is sent two requests, every user server one.
    size_t needed;
    {
        std::lock_guard<std::mutex> hold(ServerTestLock);
        needed = 2 * CenterServerList.size() + UserServerList.size();
    }
    if (FinishTicks <= LAST_PATIENT_TICK && ReplyCount < needed)
        return;
    KillTimer(MainWindow, TIMER_FINISH);
    // What a server sends from now on is neither read nor logged: the verdict is the run's last
    // word.
    EndServerExchange();
    EvaluateServerTests(FinishTicks > LAST_PATIENT_TICK);
    EndCheckRun();
}
