// The report upload as the window sees it: it runs on its own thread while the window keeps
// handling messages, the button is disabled while it is in flight, the outcome is recorded
// on the window thread, and closing waits for it with the window hidden.
#include "app/ids.h"
#include "app/main_window.h"
#include "app/window_proc.h"
#include "report/log_upload.h"
#include "report/report_sending.h"
#include "results/result_sink.h"
#include "run/check_run.h"
#include "run/log_view.h"
#include "tests/win/window_test_support.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

HANDLE UploadMayEnd; // the stand-in upload blocks until this is set
std::atomic<bool> UploadSucceeds;
std::atomic<int> Uploads;

constexpr wchar_t SENT_LINE[] = L"成功发送检测日志及反馈";

// Shows the lines waiting for the pane first.
bool PaneHas(const wchar_t* text) {
    PumpWaiting();
    return TextOf(LogView).find(text) != std::wstring::npos;
}

void PressReport() {
    SendMessageW(MainWindow, WM_COMMAND, IDC_REPORT, 0);
}

class ReportSending : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterMainWindowClass(L"report sending test");
        UploadMayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ListenToRuns(OnRunEventForReport);
    }

    // An evaluated run: the report button is enabled and nothing was sent yet.
    void SetUp() override {
        MainWindow = CreateWindowExW(0, L"report sending test", L"report sending test",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                                     nullptr, nullptr, nullptr);
        LogView = Child(L"RichEdit20W", ES_MULTILINE | ES_READONLY);
        StatusBar = Child(STATUSCLASSNAMEW, 0);
        ReportButton = Child(L"Button", 0);
        QqEdit = Child(L"Edit", 0);
        ProblemEdit = Child(L"Edit", 0);
        PresentResultsInWindow();
        ResetLogView();
        ResetRunResults();
        ReportSent = false;
        UploadSucceeds = true;
        Uploads = 0;
        ResetEvent(UploadMayEnd);
        EndCheckRun();
    }

    void TearDown() override {
        SetEvent(UploadMayEnd);
        PumpUntil([] { return !UploadInFlight(); });
        if (IsWindow(MainWindow))
            DestroyWindow(MainWindow);
    }

    static HWND Child(const wchar_t* className, DWORD style) {
        return CreateWindowExW(0, className, nullptr, WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200,
                               MainWindow, nullptr, nullptr, nullptr);
    }
};

TEST_F(ReportSending, TheWindowStaysFreeWhileAnUploadIsInFlight) {
    PressReport(); // returns although the upload has not ended
    ASSERT_TRUE(PumpUntil([] { return Uploads == 1; }));
    EXPECT_TRUE(UploadInFlight());
    EXPECT_FALSE(IsWindowEnabled(ReportButton));
    DWORD_PTR answer;
    EXPECT_TRUE(SendMessageTimeoutW(MainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer));

    PressReport(); // a press that reaches the window anyway starts nothing
    SetEvent(UploadMayEnd);
    ASSERT_TRUE(PumpUntil([] { return !UploadInFlight(); }));
    EXPECT_EQ(Uploads, 1);
    EXPECT_TRUE(ReportSent);
    EXPECT_TRUE(PaneHas(SENT_LINE));
    EXPECT_TRUE(IsWindowEnabled(ReportButton));

    PressReport();
    EXPECT_TRUE(PaneHas(L"已经发送检测日志及反馈"));
    EXPECT_EQ(Uploads, 1);
}

TEST_F(ReportSending, AFailedUploadLetsTheNextPressTryAgain) {
    UploadSucceeds = false;
    SetEvent(UploadMayEnd);
    PressReport();
    ASSERT_TRUE(PumpUntil([] { return Uploads == 1 && !UploadInFlight(); }));
    EXPECT_FALSE(ReportSent);
    EXPECT_FALSE(PaneHas(SENT_LINE));
    EXPECT_TRUE(PaneHas(L"发送检测日志失败 - 报告已保存到 "));
    EXPECT_TRUE(IsWindowEnabled(ReportButton));

    UploadSucceeds = true;
    PressReport();
    ASSERT_TRUE(PumpUntil([] { return Uploads == 2 && !UploadInFlight(); }));
    EXPECT_TRUE(ReportSent);
    EXPECT_TRUE(PaneHas(SENT_LINE));
}

TEST_F(ReportSending, ClosingHidesTheWindowAndDestroysItWhenTheUploadEnds) {
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([] { return Uploads == 1; }));
    EXPECT_TRUE(IsWindow(MainWindow));
    EXPECT_FALSE(IsWindowVisible(MainWindow));

    SetEvent(UploadMayEnd);
    EXPECT_TRUE(PumpUntil([] { return !IsWindow(MainWindow); }));
    EXPECT_TRUE(ReportSent);
}

TEST_F(ReportSending, ClosingWithoutAnUploadToWaitForDestroysAtOnce) {
    ReportSent = true;
    SendMessageW(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_EQ(Uploads, 0);
}

} // namespace

// Stands in for the network upload: blocks until the test lets it end.
bool UploadReport(const uint8_t*, size_t) {
    ++Uploads;
    WaitForSingleObject(UploadMayEnd, INFINITE);
    return UploadSucceeds;
}
