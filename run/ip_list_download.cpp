// The server list download and its callback. The worker blocks in URLDownloadToFileW; the
// callback reports progress to the debugger, aborts on the run's stop event, and aborts and
// tells the window when the time-out has passed.
//
// A server that stalls sends no progress, so the callback alone could never end such a
// download: the binding given to OnStartBinding is kept, and the time-out and the stop of a
// run abort it directly.
#include "run/ip_list_download.h"

#include "app/ids.h"

#include <cstdio>
#include <mutex>

CDownloadFiles DownloadJob;
HWND NotifyWindow;
std::atomic<bool> DownloadTimedOut;
UINT_PTR DownloadTimerId;

namespace {

// The binding of the download in progress and the worker it belongs to, guarded between the
// worker and the window thread. A worker left over from a stopped run must not release the
// binding of the next run's worker.
std::mutex BindingLock;
IBinding* CurrentBinding;
DWORD BindingThread;
std::atomic<bool> TimeoutReported; // the time-out line is written once per download

// Tells the window about the time-out, once, from whichever thread saw it first.
void ReportTimeout() {
    if (TimeoutReported.exchange(true))
        return;
    if (NotifyWindow && IsWindow(NotifyWindow))
        SendMessageW(NotifyWindow, WM_DOWNLOAD_STATUS, 2, 0);
}

VOID CALLBACK OnDownloadTimeout(HWND, UINT, UINT_PTR timerId, DWORD) {
    if (timerId != DownloadTimerId)
        return;
    DownloadTimedOut = true;
    if (AbortDownload())
        ReportTimeout();
}

} // namespace

STDMETHODIMP CDownloadFiles::QueryInterface(REFIID, void** object) {
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CDownloadFiles::OnStartBinding(DWORD, IBinding* binding) {
    std::lock_guard<std::mutex> hold(BindingLock);
    if (binding)
        binding->AddRef();
    if (CurrentBinding)
        CurrentBinding->Release();
    CurrentBinding = binding;
    BindingThread = GetCurrentThreadId();
    return E_NOTIMPL;
}

STDMETHODIMP CDownloadFiles::OnStopBinding(HRESULT, LPCWSTR) {
    std::lock_guard<std::mutex> hold(BindingLock);
    if (BindingThread != GetCurrentThreadId())
        return E_NOTIMPL;
    if (CurrentBinding)
        CurrentBinding->Release();
    CurrentBinding = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CDownloadFiles::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) {
    wchar_t line[512];
    const int percent =
        progressMax ? static_cast<int>(static_cast<double>(progress) * 100 / progressMax) : 0;
    _snwprintf(line, 511, L"download %d%%\r\n", percent);
    line[511] = L'\0';
    OutputDebugStringW(line);
    if (GetCurrentThreadId() != ThreadId)
        return E_ABORT; // a worker of a stopped run
    if (WaitForSingleObject(StopEvent, 0) == WAIT_OBJECT_0)
        return E_ABORT;
    if (!DownloadTimedOut)
        return S_OK;
    ReportTimeout();
    return E_ABORT;
}

void StartDownloadTimer() {
    TimeoutReported = false;
    DownloadTimerId = SetTimer(nullptr, 0, DownloadJob.TimeoutMs, OnDownloadTimeout);
}

void StopDownloadTimer() {
    DownloadTimedOut = false;
    if (DownloadTimerId)
        KillTimer(nullptr, DownloadTimerId);
    DownloadTimerId = 0;
}

bool AbortDownload() {
    // Abort may call back into OnStopBinding, which takes the lock: hold a reference instead.
    IBinding* binding;
    {
        std::lock_guard<std::mutex> hold(BindingLock);
        binding = CurrentBinding;
        if (!binding)
            return false;
        binding->AddRef();
    }
    binding->Abort();
    binding->Release();
    return true;
}

HRESULT DownloadServerList() {
    wchar_t url[2048] = {};
    _snwprintf(url, 2047, L"%s?key=%d", DownloadJob.Url, static_cast<int>(GetTickCount()));
    return URLDownloadToFileW(nullptr, url, DownloadJob.TargetPath, 0, &DownloadJob);
}
