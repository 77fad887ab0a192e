// The report: assembled from the run's stored lines and the feedback fields, and uploaded on
// a thread of its own, its outcome handled on the window thread.
#pragma once

#include "run/check_run.h"

#include <cstddef>
#include <cstdint>
#include <string>

// True once an upload of the report succeeded; never cleared.
extern bool ReportSent;

// The report as it stands: the stored lines and the feedback fields, as UTF-16LE bytes in a
// block from the process heap that the caller frees. Null when memory runs out. Window thread.
uint8_t* AssembleCurrentReport(size_t* bytes);

// The presenter's send hook (a line written with LOG_SEND): assembles the report and uploads
// it, unless an upload is in flight.
void SendCurrentReport();

// True until a report holding the feedback fields as they are now has reached the server: no
// upload has succeeded yet, or the QQ or problem text changed since the last one that did.
bool ReportPending();

// True from the start of an upload until its outcome has been handled.
bool UploadInFlight();

// What became of the last upload whose outcome has been handled: whether the server took the
// report, and where it was kept when it did not (empty when it could not be kept).
struct UploadOutcome {
    bool sent;
    std::wstring savedTo;
};
const UploadOutcome& LastUploadOutcome();

// Gives the upload in flight up as failed and keeps its report now: the session is ending,
// and the process with it, before the upload could end.
void KeepReportOfUploadInFlight();

// Uploads the report on a thread of its own; the report button stays disabled until the upload
// ends. Takes over `report`, a block from the process heap. Does nothing but free the block
// while another upload is in flight.
void StartReportUpload(uint8_t* report, size_t bytes);

// WM_UPLOAD_DONE: records a sent report and writes its line, enables the report button again
// unless a run is in progress and, when the window was closed meanwhile, destroys it. Outcomes of
// uploads given up at the bound are ignored.
void OnUploadDone(bool sent, unsigned serial);

// Enables the report button once a run has ended and while no upload is in flight;
// disables it otherwise.
void RefreshReportCommands();

// The report commands follow the runs: disabled while one is in progress.
void OnRunEventForReport(RunEvent event);

// Told once an upload's outcome has been handled (recorded, its line written), on the window
// thread. Adding a listener twice changes nothing.
using UploadListener = void (*)(bool sent);
void ListenToUploads(UploadListener listener);

// Closing the window, or 退出: destroys the window now, or hides it and destroys it when the
// upload in flight ends (its report kept if it failed), within the upload's bound.
void CloseAfterUpload();
