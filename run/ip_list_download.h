// The server list download: the one IBindStatusCallback object, its progress, stop and
// time-out handling.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <atomic>

// The callback object of the download. There is exactly one, DownloadJob, with static
// lifetime: it is never allocated or freed and counts no references. It also answers
// IHttpNegotiate, which is how the HTTP status of the answer reaches it.
class CDownloadFiles : public IBindStatusCallback, public IHttpNegotiate {
  public:
    STDMETHODIMP QueryInterface(REFIID id, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }
    STDMETHODIMP OnStartBinding(DWORD, IBinding* binding) override;
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) override;
    STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override;
    STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* extraHeaders) override;
    STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* extraHeaders) override;

    wchar_t Url[1024];       // without the query
    wchar_t TargetPath[260]; // ToolDir + "\check_iplist.conf"; empty when that does not fit
    HANDLE Thread;           // the worker of the current run
    DWORD ThreadId;
    HANDLE StopEvent;   // auto-reset; signalled to stop the download
    DWORD TimeoutMs;    // 0 until the first worker starts, then 16000
    unsigned RunNumber; // the run this worker belongs to
};

extern CDownloadFiles DownloadJob;
extern HWND NotifyWindow;                  // receives WM_DOWNLOAD_STATUS
extern std::atomic<bool> DownloadTimedOut; // set by the time-out timer
extern UINT_PTR DownloadTimerId;

// Starts the download time-out: a thread timer of the user-interface thread.
void StartDownloadTimer();

// Kills the time-out timer and clears its flag and report.
void StopDownloadTimer();

// Aborts the download in progress; false when there is none. Used by the time-out and when a
// run is stopped: a stalled server gives no progress call that could see either.
bool AbortDownload();

// Downloads Url with the "?key=" query to TargetPath. The answer goes to a file beside it,
// which replaces the list only when the server answered 200 with a plain body of a stated
// length and the whole of it came. A failure otherwise: the result of URLDownloadToFileW, or
// one of its own.
HRESULT DownloadServerList();

// Tells the window that the download failed, once: the time-out as such, every other failure
// as out of memory or as an unknown error. Nothing for a run that was replaced.
void ReportDownloadFailure(HRESULT result);
