// The main window procedure. Each case hands the message to a short handler; the work itself
// lives with the subsystem it belongs to.
#include "app/window_proc.h"

#include "app/about_box.h"
#include "app/ids.h"
#include "app/main_window.h"
#include "app/result_list.h"
#include "app/text_colours.h"
#include "app/window_keys.h"
#include "net/domain_resolution.h"
#include "net/server_exchange.h"
#include "report/file_crypt.h"
#include "report/report_sending.h"
#include "report/save_report_command.h"
#include "results/result_sink.h"
#include "run/check_run.h"
#include "run/log_view.h"

#include <commctrl.h>
#include <richedit.h>

bool CloseRequested;

namespace {

constexpr wchar_t SENDING_REPORT[] = L"开始发送检测日志及反馈\r\n";

// The report sent is that of an ended run: a press that reaches the window during a run (a
// click queued as a re-check started) sends nothing. Feedback typed after a report was sent
// goes out with the report again.
void SendReportOrSaySent() {
    if (UploadInFlight() || RunInProgress())
        return;
    if (ReportPending())
        WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, SENDING_REPORT);
    else
        WriteLog(0, ROW_NONE, L"已经发送检测日志及反馈\r\n");
}

// Closing after a run has ended uploads that run's report first: the window goes at once, the
// process when the upload ends. Closed during a run after an earlier one has ended, the window
// hides and the run's evaluation sends its report and closes. Closed during the first run, the
// run is discarded.
void OnClose() {
    if (UploadInFlight()) {
        CloseAfterUpload();
        return;
    }
    if (AnyRunEnded() && !RunInProgress()) {
        if (ReportPending())
            WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, SENDING_REPORT);
        CloseAfterUpload();
        return;
    }
    ShowWindow(MainWindow, SW_HIDE);
    CloseRequested = true;
    if (!AnyRunEnded())
        DestroyWindow(MainWindow);
}

// Whether closing would send the report changes with every change of the feedback.
void OnFeedbackChanged(HWND field, int notification) {
    if (notification == EN_CHANGE && (field == QqEdit || field == ProblemEdit))
        RefreshCloseNotice();
}

// 退出 sends no report, but one already being sent is waited for, as closing the window does.
bool OnCommand(WPARAM wParam, LPARAM lParam) {
    OnFeedbackChanged(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    switch (LOWORD(wParam)) {
    case IDM_ABOUT: ShowAboutBox(); return true;
    case IDM_EXIT: CloseAfterUpload(); return true;
    case IDC_REPORT: SendReportOrSaySent(); return true;
    case IDM_RECHECK: StartCheckRun(); return true;
    case IDM_SAVE_REPORT: SaveReportAs(); return true;
    case IDM_DECRYPT: TransformFile(TRANSFORM_DECRYPT); return true;
    case IDM_ENCRYPT: TransformFile(TRANSFORM_ENCRYPT); return true;
    default: return false;
    }
}

void OnTimer(UINT_PTR timerId) {
    switch (timerId) {
    case TIMER_DNS: OnDnsTimeout(); break;
    case TIMER_FINISH: OnFinishTick(); break;
    default: HandleRequestTimer(timerId); break;
    }
}

void OnDownloadStatus(WPARAM status) {
    switch (status) {
    case DOWNLOAD_TIMED_OUT: WriteLog(0, ROW_NONE, L"下载IP列表失败 - 超时\r\n"); break;
    case DOWNLOAD_OUT_OF_MEMORY: WriteLog(0, ROW_NONE, L"下载IP列表失败 - 内存不足\r\n"); break;
    case DOWNLOAD_FAILED: WriteLog(0, ROW_NONE, L"下载IP列表失败 - 未知错误\r\n"); break;
    default: break;
    }
}

// The log pane's link back to the whole log acts on the button's release; the pane is rebuilt
// once the rich edit has finished with the click.
void OnLogViewLink(const ENLINK* link) {
    if (link->msg == WM_LBUTTONUP)
        PostMessageW(MainWindow, WM_SHOW_WHOLE_LOG, 0, 0);
}

LRESULT OnNotify(const NMHDR* header) {
    if (header->code == EN_LINK) {
        OnLogViewLink(reinterpret_cast<const ENLINK*>(header));
        return 0;
    }
    if (header->code != NM_CUSTOMDRAW)
        return 0;
    return OnResultListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header)));
}

// Enter in a feedback field presses the report button, through its command, only while the
// button is enabled; without a default button the dialog manager sends IDOK, which is ignored.
LRESULT OnGetDefaultId() {
    return IsWindowEnabled(ReportButton) ? MAKELRESULT(IDC_REPORT, DC_HASDEFID) : 0;
}

// The captions are drawn straight onto the window's background; the line under the button
// is grey.
LRESULT OnCtlColorStatic(HDC context, HWND control) {
    SetBkMode(context, TRANSPARENT);
    if (control == CloseNotice)
        SetTextColor(context, PackedColour(NOTICE_TEXT));
    return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
}

// Timer messages are handed out only while no posted message waits. The replies come in
// batches with room between them, and the timers that are due run after each batch as well:
// the finish poll and the request time-outs, and with them the verdict, keep their time
// whatever else is posted meanwhile.
void OnRepliesPending() {
    HandleWaitingReplies();
    MSG due;
    while (PeekMessageW(&due, MainWindow, WM_TIMER, WM_TIMER, PM_REMOVE))
        DispatchMessageW(&due);
}

// The process ends once this returns: a report still being sent is kept rather than lost.
void OnEndSession(bool ending) {
    if (ending)
        KeepReportOfUploadInFlight();
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
}

} // namespace

// The status bar ends a run with its headline. The run the window was closed during sends its
// own report, whatever an earlier run sent.
void OnRunEventForWindow(RunEvent event) {
    RefreshCloseNotice();
    if (event != RunEvent::Ended)
        return;
    ShowRunHeadline(RunHeadlineText());
    if (!CloseRequested)
        return;
    WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, SENDING_REPORT);
    CloseAfterUpload();
}

void OnUploadSettledForWindow(bool) {
    RefreshCloseNotice();
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        StopWorker();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE: LayoutMainWindow(); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_ENDSESSION: OnEndSession(wParam != FALSE); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_REPLIES_PENDING: OnRepliesPending(); return 0;
    case WM_DOWNLOAD_STATUS: OnDownloadStatus(wParam); return 0;
    case WM_LOG_PENDING: ShowPendingLogLines(); return 0;
    case WM_CELLS_PENDING: ShowPendingCells(); return 0;
    case WM_GETMINMAXINFO: SetMinimumTrackSize(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case DM_GETDEFID: return OnGetDefaultId();
    case WM_SHOW_WHOLE_LOG: ShowWholeLog(); return 0;
    case WM_ACTIVATE: RememberFocus(wParam); break;
    case WM_SETFOCUS: RestoreFocus(); return 0;
    case WM_UPLOAD_DONE: OnUploadDone(wParam != 0, static_cast<unsigned>(lParam)); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
