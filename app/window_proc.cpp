// The main window procedure. Each case hands the message to a short handler; the work itself
// lives with the subsystem it belongs to.
#include "app/window_proc.h"

#include "app/about_box.h"
#include "app/ids.h"
#include "app/main_window.h"
#include "app/result_list.h"
#include "run/check_run.h"
#include "run/log_sink.h"

#include <commctrl.h>

bool CloseRequested;

namespace {

constexpr wchar_t SENDING_REPORT[] = L"开始发送检测日志及反馈\r\n";

void SendReportOrSaySent() {
    if (!ReportSent)
        WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, SENDING_REPORT);
    else
        WriteLog(0, ROW_NONE, L"已经发送检测日志及反馈\r\n");
}

// Closing after an evaluated run uploads the report first; closing before that discards the
// run in progress.
void OnClose() {
    if (IsWindowEnabled(ReportButton)) {
        if (!ReportSent)
            WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, SENDING_REPORT);
    } else {
        ShowWindow(MainWindow, SW_HIDE);
        CloseRequested = true;
    }
    DestroyWindow(MainWindow);
}

bool OnCommand(int command) {
    switch (command) {
    case IDM_ABOUT: ShowAboutBox(); return true;
    case IDM_EXIT: DestroyWindow(MainWindow); return true;
    case IDC_REPORT: SendReportOrSaySent(); return true;
    case IDM_RECHECK: StartCheckRun(); return true;
    default: return false;
    }
}

LRESULT OnNotify(const NMHDR* header) {
    if (header->code != NM_CUSTOMDRAW)
        return 0;
    return OnResultListCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(header)));
}

// The captions are drawn straight onto the window's background.
LRESULT OnCtlColorStatic(HDC context) {
    SetBkMode(context, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE: LayoutMainWindow(); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_CTLCOLORSTATIC: return OnCtlColorStatic(reinterpret_cast<HDC>(wParam));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
