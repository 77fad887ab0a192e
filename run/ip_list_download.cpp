// The server list download and its callback. The worker blocks in URLDownloadToFileW while the
// local checks run beside it; the callback reports progress to the debugger and aborts on the
// run's stop event or once the time-out has passed. The outcome is told afterwards, by the
// worker, once the local checks have written their lines.
//
// A server that stalls sends no progress, so the callback alone could never end such a
// download: the binding given to OnStartBinding is kept, and the time-out and the stop of a
// run abort it directly.
#include "run/ip_list_download.h"

#include "app/ids.h"
#include "net/server_list_text.h"
#include "results/result_sink.h"
#include "results/run_number.h"
#include "run/response_headers.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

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

constexpr DWORD HTTP_OK = 200;
// A list larger than a list may be: a failure of its own, told with its line once the local
// checks are done.
constexpr HRESULT LIST_TOO_LARGE = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x201);
// The HTTP status of this worker's download; 0 until the server answered. Under Wine,
// URLDownloadToFileW succeeds on 404, 500 and a connection closed without an answer.
thread_local DWORD ResponseStatus;
// The body length the answer announced, if any. URLDownloadToFileW also succeeds when the
// connection closes before the whole body came: a cut list would test fewer servers.
thread_local std::optional<uint64_t> AnnouncedBytes;

// Tells the window about the time-out, once.
void ReportTimeout() {
    if (TimeoutReported.exchange(true))
        return;
    if (NotifyWindow && IsWindow(NotifyWindow))
        SendMessageW(NotifyWindow, WM_DOWNLOAD_STATUS, DOWNLOAD_TIMED_OUT, 0);
}

VOID CALLBACK OnDownloadTimeout(HWND, UINT, UINT_PTR timerId, DWORD) {
    if (timerId != DownloadTimerId)
        return;
    DownloadTimedOut = true;
    AbortDownload();
}

} // namespace

STDMETHODIMP CDownloadFiles::QueryInterface(REFIID id, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(id, IID_IHttpNegotiate)) {
        *object = static_cast<IHttpNegotiate*>(this);
        return S_OK;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CDownloadFiles::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* extraHeaders) {
    if (extraHeaders)
        *extraHeaders = nullptr;
    return S_OK;
}

STDMETHODIMP CDownloadFiles::OnResponse(DWORD status, LPCWSTR headers, LPCWSTR,
                                        LPWSTR* extraHeaders) {
    if (extraHeaders)
        *extraHeaders = nullptr;
    ResponseStatus = status;
    if (headers)
        AnnouncedBytes = AnnouncedLength(reinterpret_cast<const char16_t*>(headers));
    return S_OK;
}

// A stop or time-out that came before the binding existed found nothing to abort: it is
// carried out now, or a stalled server would hold the download until it closed.
STDMETHODIMP CDownloadFiles::OnStartBinding(DWORD, IBinding* binding) {
    {
        std::lock_guard<std::mutex> hold(BindingLock);
        if (binding)
            binding->AddRef();
        if (CurrentBinding)
            CurrentBinding->Release();
        CurrentBinding = binding;
        BindingThread = GetCurrentThreadId();
    }
    const bool stopped = GetCurrentThreadId() != ThreadId;
    if (binding && (stopped || DownloadTimedOut))
        binding->Abort();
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
    return DownloadTimedOut ? E_ABORT : S_OK;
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

namespace {

// Beside the list, and no longer than its path, so that it fits wherever the list does.
std::wstring PartialPath(const std::wstring& target) {
    return target.substr(0, target.rfind(L'\\') + 1) + L"check_iplist.new";
}

void NoteDownloadFailure(const wchar_t* format, unsigned value) {
    wchar_t line[128];
    _snwprintf(line, 127, format, value);
    line[127] = L'\0';
    OutputDebugStringW(line);
}

// S_OK for the whole body as announced, no larger than a list may be.
HRESULT CheckListSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return E_FAIL;
    const uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (AnnouncedBytes && bytes != *AnnouncedBytes) {
        NoteDownloadFailure(L"server list of %u bytes, not the length announced\r\n",
                            static_cast<unsigned>(bytes));
        return E_FAIL;
    }
    return bytes <= SERVER_LIST_MAX_BYTES ? S_OK : LIST_TOO_LARGE;
}

// Puts a finished download in place of the list, or throws it away. A body sent in chunks or
// coded has no length to check the file against: a connection closed before its end still
// gives a successful download, so such a body is not taken either.
HRESULT KeepDownload(const std::wstring& partial, const std::wstring& target) {
    if (ResponseStatus != HTTP_OK) {
        NoteDownloadFailure(L"server list: HTTP status %u\r\n", ResponseStatus);
        return INET_E_DOWNLOAD_FAILURE;
    }
    if (!AnnouncedBytes) {
        OutputDebugStringW(L"server list: sent coded, in chunks or without a length\r\n");
        return INET_E_DOWNLOAD_FAILURE;
    }
    const HRESULT size = RunIsCurrent() ? CheckListSize(partial) : E_FAIL;
    if (FAILED(size))
        return size;
    if (!MoveFileExW(partial.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}

} // namespace

void ReportDownloadFailure(HRESULT result) {
    OutputDebugStringW(result == E_OUTOFMEMORY ? L"Out of memory error" : L"Unknown error");
    if (!RunIsCurrent())
        return;
    if (DownloadTimedOut) {
        ReportTimeout();
        return;
    }
    if (result == LIST_TOO_LARGE)
        WriteLog(0, ROW_NONE, L"IP列表超过%uKB，未使用\r\n", SERVER_LIST_MAX_BYTES / 1024);
    if (NotifyWindow && IsWindow(NotifyWindow))
        SendMessageW(NotifyWindow, WM_DOWNLOAD_STATUS,
                     result == E_OUTOFMEMORY ? DOWNLOAD_OUT_OF_MEMORY : DOWNLOAD_FAILED, 0);
}

HRESULT DownloadServerList() {
    const std::wstring target = DownloadJob.TargetPath;
    if (target.empty())
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (DownloadTimedOut)
        return E_ABORT; // the local checks took the download's whole time
    const std::wstring partial = PartialPath(target);
    wchar_t url[2048] = {};
    _snwprintf(url, 2047, L"%s?key=%d", DownloadJob.Url, static_cast<int>(GetTickCount()));
    ResponseStatus = 0;
    AnnouncedBytes.reset();
    HRESULT result = URLDownloadToFileW(nullptr, url, partial.c_str(), 0, &DownloadJob);
    if (SUCCEEDED(result))
        result = KeepDownload(partial, target);
    if (FAILED(result))
        DeleteFileW(partial.c_str());
    return result;
}
