// Runs the report upload on a short-lived thread of its own, so the window keeps answering
// while the report server is slow or dead. The report button stays disabled while an upload
// is in flight; the outcome comes back to the window thread as WM_UPLOAD_DONE, or as the
// expiry of the upload's bound when the thread is stuck in a name lookup. A report that did
// not reach the server is kept as a file, by the upload's thread or, when the window gave the
// upload up, by the window thread: whichever settles the upload first.
#include "report/report_sending.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "report/log_upload.h"
#include "report/report_file.h"
#include "results/log_text.h"
#include "results/result_sink.h"
#include "run/check_run.h"

#include <process.h>

#include <algorithm>
#include <string>
#include <vector>

bool ReportSent;

namespace {

// Beyond the upload's own bound: the thread's outcome, report file included, comes first.
constexpr unsigned OUTCOME_GRACE_MS = 2000;

// Shared by the upload's thread and the window thread; the last one to let go frees it.
struct UploadJob {
    uint8_t* report; // from the process heap
    size_t bytes;
    unsigned serial;
    volatile LONG holders; // 2 at the start: the thread and the window
    volatile LONG settled; // 1 once a side has settled the outcome
    std::wstring savedTo;  // written by the side that settled, before it tells the window
};

UploadJob* InFlight; // window thread only, like everything here
UploadOutcome LastOutcome;
unsigned UploadSerial;  // numbers the uploads; a late outcome carries an old one
UINT_PTR BoundTimer;    // thread timer of the upload in flight
bool CloseWhenUploaded; // the window was closed: destroy it when the upload ends
std::vector<UploadListener> UploadListeners;

// The feedback fields as the report in flight holds them, and as the last report that
// reached the server held them.
struct Feedback {
    std::wstring qq, problem;
    bool operator==(const Feedback& other) const {
        return qq == other.qq && problem == other.problem;
    }
};
Feedback InFlightFeedback;
Feedback SentFeedback;

void LetGo(UploadJob* job) {
    if (InterlockedDecrement(&job->holders) == 0) {
        HeapFree(GetProcessHeap(), 0, job->report);
        delete job;
    }
}

// True for the first side to settle the upload: only it keeps a failed report.
bool Settle(UploadJob* job) {
    return InterlockedExchange(&job->settled, 1) == 0;
}

unsigned __stdcall UploadThread(void* argument) {
    auto* job = static_cast<UploadJob*>(argument);
    const bool sent = UploadReport(job->report, job->bytes);
    if (Settle(job)) {
        if (!sent)
            job->savedTo = KeepFailedReport(job->report, job->bytes);
        PostMessageW(MainWindow, WM_UPLOAD_DONE, sent, job->serial);
    }
    LetGo(job);
    return 0;
}

void FinishUpload(bool sent) {
    LastOutcome = {sent, InFlight->savedTo};
    LetGo(InFlight);
    InFlight = nullptr;
    KillTimer(nullptr, BoundTimer);
    BoundTimer = 0;
    if (sent) {
        ReportSent = true;
        SentFeedback = InFlightFeedback;
        WriteLog(LOG_STAMP, ROW_NONE, L"成功发送检测日志及反馈\r\n");
    } else {
        OutputDebugStringW(L"Report upload failed\r\n");
    }
    RefreshReportCommands();
    for (const UploadListener listener : UploadListeners)
        listener(sent);
    if (CloseWhenUploaded) {
        CloseWhenUploaded = false;
        DestroyWindow(MainWindow);
    }
}

// The thread is stuck past the bound (a name lookup that does not end): give the upload up.
void CALLBACK OnUploadBound(HWND, UINT, UINT_PTR, DWORD) {
    KeepReportOfUploadInFlight();
}

std::wstring ControlText(HWND control, int maxChars) {
    std::wstring text(maxChars, L'\0');
    text.resize(GetWindowTextW(control, &text[0], maxChars + 1));
    return text;
}

// What the report takes of the feedback fields.
Feedback CurrentFeedback() {
    return {ControlText(QqEdit, QQ_TEXT_CHARS), ControlText(ProblemEdit, PROBLEM_TEXT_CHARS)};
}

} // namespace

uint8_t* AssembleCurrentReport(size_t* bytes) {
    const Feedback feedback = CurrentFeedback();
    return AssembleStoredReport(feedback.qq, feedback.problem, bytes);
}

void SendCurrentReport() {
    if (InFlight)
        return;
    const Feedback feedback = CurrentFeedback();
    size_t length = 0;
    if (uint8_t* report = AssembleStoredReport(feedback.qq, feedback.problem, &length)) {
        InFlightFeedback = feedback;
        StartReportUpload(report, length);
    }
}

bool ReportPending() {
    return !ReportSent || !(CurrentFeedback() == SentFeedback);
}

bool UploadInFlight() {
    return InFlight != nullptr;
}

// Keeps the report here. A thread that has settled meanwhile posts its outcome itself.
void KeepReportOfUploadInFlight() {
    if (!InFlight || !Settle(InFlight))
        return;
    InFlight->savedTo = KeepFailedReport(InFlight->report, InFlight->bytes);
    FinishUpload(false);
}

const UploadOutcome& LastUploadOutcome() {
    return LastOutcome;
}

void StartReportUpload(uint8_t* report, size_t bytes) {
    if (InFlight) {
        HeapFree(GetProcessHeap(), 0, report);
        return;
    }
    auto* job = new UploadJob{report, bytes, ++UploadSerial, 2, 0, {}};
    const uintptr_t thread = _beginthreadex(nullptr, 0, UploadThread, job, 0, nullptr);
    if (!thread) {
        LastOutcome = {false, KeepFailedReport(report, bytes)};
        HeapFree(GetProcessHeap(), 0, report);
        delete job;
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    InFlight = job;
    RefreshReportCommands();
    BoundTimer = SetTimer(nullptr, 0, UPLOAD_BOUND_MS + OUTCOME_GRACE_MS, OnUploadBound);
}

void RefreshReportCommands() {
    const bool runEnded = AnyRunEnded() && !RunInProgress();
    EnableWindow(ReportButton, runEnded && !InFlight);
    EnableMenuItem(GetMenu(MainWindow), IDM_SAVE_REPORT,
                   MF_BYCOMMAND | (runEnded ? MF_ENABLED : MF_GRAYED));
}

void OnRunEventForReport(RunEvent) {
    RefreshReportCommands();
}

void ListenToUploads(UploadListener listener) {
    if (std::find(UploadListeners.begin(), UploadListeners.end(), listener) ==
        UploadListeners.end())
        UploadListeners.push_back(listener);
}

void OnUploadDone(bool sent, unsigned serial) {
    if (InFlight && serial == InFlight->serial)
        FinishUpload(sent);
}

void CloseAfterUpload() {
    if (!InFlight) {
        DestroyWindow(MainWindow);
        return;
    }
    ShowWindow(MainWindow, SW_HIDE);
    CloseWhenUploaded = true;
}
