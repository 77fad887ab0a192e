// Runs the report upload on a short-lived thread of its own, so the window keeps answering
// while the report server is slow or dead. The report button stays disabled while an upload
// is in flight; the outcome comes back to the window thread as WM_UPLOAD_DONE, or as the
// expiry of the upload's bound when the thread is stuck in a name lookup.
#include "report/report_sending.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "report/log_upload.h"
#include "run/check_run.h"
#include "run/log_sink.h"

#include <process.h>

namespace {

struct UploadJob {
    uint8_t* report; // from the process heap; the thread frees it
    size_t bytes;
    unsigned serial;
};

unsigned UploadSerial;  // the upload in flight, or the last one
bool InFlight;          // window thread only, like everything here
UINT_PTR BoundTimer;    // thread timer of the upload in flight
bool CloseWhenUploaded; // the window was closed: destroy it when the upload ends

unsigned __stdcall UploadThread(void* argument) {
    auto* job = static_cast<UploadJob*>(argument);
    const bool sent = UploadReport(job->report, job->bytes);
    HeapFree(GetProcessHeap(), 0, job->report);
    PostMessageW(MainWindow, WM_UPLOAD_DONE, sent, job->serial);
    delete job;
    return 0;
}

void FinishUpload(bool sent) {
    InFlight = false;
    KillTimer(nullptr, BoundTimer);
    BoundTimer = 0;
    if (sent) {
        ReportSent = true;
        WriteLog(LOG_STAMP, ROW_NONE, L"成功发送检测日志及反馈\r\n");
    } else {
        OutputDebugStringW(L"Report upload failed\r\n");
    }
    RefreshReportCommands();
    if (CloseWhenUploaded) {
        CloseWhenUploaded = false;
        DestroyWindow(MainWindow);
    }
}

// The thread is stuck past the bound (a name lookup that does not end): give the upload up.
// Its late outcome carries an old serial and is ignored.
void CALLBACK OnUploadBound(HWND, UINT, UINT_PTR, DWORD) {
    if (InFlight)
        FinishUpload(false);
}

} // namespace

bool UploadInFlight() {
    return InFlight;
}

void StartReportUpload(uint8_t* report, size_t bytes) {
    if (InFlight) {
        HeapFree(GetProcessHeap(), 0, report);
        return;
    }
    auto* job = new UploadJob{report, bytes, ++UploadSerial};
    const uintptr_t thread = _beginthreadex(nullptr, 0, UploadThread, job, 0, nullptr);
    if (!thread) {
        HeapFree(GetProcessHeap(), 0, report);
        delete job;
        return;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    InFlight = true;
    RefreshReportCommands();
    BoundTimer = SetTimer(nullptr, 0, UPLOAD_BOUND_MS, OnUploadBound);
}

void RefreshReportCommands() {
    EnableWindow(ReportButton, AnyRunEnded() && !RunInProgress() && !InFlight);
}

void OnUploadDone(bool sent, unsigned serial) {
    if (InFlight && serial == UploadSerial)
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
