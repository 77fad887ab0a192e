// WriteLog against real controls: the Windows run-time's formatting rules, the status bar,
// the masked pane text, the selection rule, the line cut and the report it hands to the
// upload.
#include "app/main_window.h"
#include "app/window_proc.h"
#include "report/log_upload.h"
#include "report/report_sending.h"
#include "results/result_sink.h"
#include "results/run_number.h"
#include "run/check_run.h"
#include "run/log_view.h"
#include "tests/win/window_test_support.h"

#include <commdlg.h>
#include <richedit.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> UploadedReport;
bool UploadSucceeds;
int Uploads;

// The pane keeps paragraph ends as CR; compare line texts without their line ends.
std::wstring WithoutLineEnds(std::wstring text) {
    std::wstring kept;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n')
            kept += c;
    return kept;
}

class LogSink : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { RegisterMainWindowClass(L"log sink test"); }

    void SetUp() override {
        MainWindow = CreateWindowExW(0, L"log sink test", L"log sink test", WS_OVERLAPPEDWINDOW, 0,
                                     0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        LogView = Child(L"RichEdit20W", ES_MULTILINE | ES_READONLY | WS_VSCROLL);
        StatusBar = Child(STATUSCLASSNAMEW, 0);
        QqEdit = Child(L"Edit", 0);
        ProblemEdit = Child(L"Edit", 0);
        ResultList = Child(WC_LISTVIEWW, LVS_REPORT);
        for (int column = 0; column <= CELL_REPAIR; ++column) {
            LVCOLUMNW header = {};
            SendMessageW(ResultList, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&header));
        }
        for (int item = 0; item < 14; ++item) {
            LVITEMW row = {};
            row.iItem = item;
            SendMessageW(ResultList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
        }
        PresentResultsInWindow();
        StartRun();
        ReportSent = false;
        UploadedReport.clear();
        UploadSucceeds = true;
        Uploads = 0;
    }

    void TearDown() override { DestroyWindow(MainWindow); }

    // What a run's start does to the log: the pane and the run's results are emptied.
    static void StartRun() {
        ResetLogView();
        ResetRunResults();
    }

    static HWND Child(const wchar_t* className, DWORD style) {
        return CreateWindowExW(0, className, nullptr, WS_CHILD | style, 0, 0, 300, 200, MainWindow,
                               nullptr, nullptr, nullptr);
    }
};

TEST_F(LogSink, FormatsWithTheWindowsRunTimeRules) {
    WriteLog(0, ROW_OS, L"[%s] %d %u %0x %I64i %8.2f\r\n", L"宽字符", -5, 7u, 0xABu, 1LL << 40,
             3.14159);
    const std::wstring expected = L"[宽字符] -5 7 ab 1099511627776     3.14\r\n";
    EXPECT_EQ(StoredLinesOfRow(ROW_OS), std::vector<std::wstring>{expected});
    PumpWaiting();
    EXPECT_EQ(WithoutLineEnds(TextOf(LogView)), WithoutLineEnds(expected));
}

TEST_F(LogSink, StampedLinesGoToTheStatusBarAndOthersDoNot) {
    WriteLog(LOG_STAMP, ROW_NONE, L"检测开始\r\n");
    const std::wstring status = TextOf(StatusBar);
    ASSERT_EQ(status.size(), 20u + 4u); // without the line end, which the bar cannot show
    EXPECT_EQ(status[0], L'[');
    EXPECT_EQ(status.substr(18), L"] 检测开始");

    WriteLog(0, ROW_NONE, L"no stamp\r\n");
    EXPECT_EQ(TextOf(StatusBar), status);
    EXPECT_TRUE(StoredLinesOfRow(ROW_NONE).empty());
}

TEST_F(LogSink, MaskedAddressIsOnlyDisplayed) {
    WriteLog(LOG_STAMP | LOG_MASK_IP, ROW_CENTER, L"[中心服务器][%u.%u.%u.%u:%u] 发送失败\r\n", 10u,
             0u, 0u, 1u, 8000u);
    const std::vector<std::wstring> stored = StoredLinesOfRow(ROW_CENTER);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find(L"[10.0.0.1:8000] 发送失败\r\n"), std::wstring::npos);
    PumpWaiting();
    EXPECT_NE(TextOf(LogView).find(L"[10.xxx.xxx.1:8000] 发送失败"), std::wstring::npos);
    EXPECT_NE(TextOf(StatusBar).find(L"[10.xxx.xxx.1:8000]"), std::wstring::npos);
}

std::wstring ListCell(int row, int cell) {
    wchar_t text[32] = {};
    LVITEMW item = {};
    item.iSubItem = cell;
    item.pszText = text;
    item.cchTextMax = 32;
    SendMessageW(ResultList, LVM_GETITEMTEXTW, ItemOfRow(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

CHARRANGE SelectionOf(HWND edit) {
    CHARRANGE range = {};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

// Lines go in at the end, wherever the user's caret or selection is, and those stay.
TEST_F(LogSink, LinesGoAtTheEndAndTheUsersCaretOrSelectionStays) {
    const struct { LONG start, end; } cases[] = {{0, 0}, {0, 3}, {2, 4}};
    for (const auto& c : cases) {
        SetWindowTextW(LogView, L"");
        WriteLog(0, ROW_DISK, L"first\r\n");
        PumpWaiting();
        SendMessageW(LogView, EM_SETSEL, c.start, c.end);
        WriteLog(0, ROW_DISK, L"second\r\n");
        PumpWaiting();
        EXPECT_EQ(WithoutLineEnds(TextOf(LogView)), L"firstsecond");
        const CHARRANGE kept = SelectionOf(LogView);
        EXPECT_EQ(kept.cpMin, c.start);
        EXPECT_EQ(kept.cpMax, c.end);
    }
}

std::wstring SelectedText(HWND edit) {
    wchar_t text[64] = {};
    SendMessageW(edit, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text));
    return text;
}

// A long log goes into the pane a step at a time; the pane keeps its newest 1,000 lines under
// a line that says how many earlier ones it does not show, and a selection of the user's
// stays on its text while lines are cut from the top.
TEST_F(LogSink, ALongLogKeepsItsNewestLinesAndTheUsersSelection) {
    for (int i = 0; i < 1200; ++i)
        WriteLog(0, ROW_NONE, L"line %d\r\n", i);
    ASSERT_TRUE(
        PumpUntil([] { return TextOf(LogView).find(L"line 1199\r") != std::wstring::npos; }));
    std::wstring text = TextOf(LogView);
    EXPECT_EQ(text.find(L"…… 前200行未显示 ……\r"), 0u);
    EXPECT_EQ(text.find(L"line 199\r"), std::wstring::npos);
    EXPECT_NE(text.find(L"line 200\r"), std::wstring::npos);

    FINDTEXTEXW find = {{0, -1}, L"line 700\r", {}};
    ASSERT_GE(SendMessageW(LogView, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find)), 0);
    SendMessageW(LogView, EM_SETSEL, find.chrgText.cpMin, find.chrgText.cpMin + 8);
    ASSERT_EQ(SelectedText(LogView), L"line 700");
    for (int i = 1200; i < 1250; ++i)
        WriteLog(0, ROW_NONE, L"line %d\r\n", i);
    ASSERT_TRUE(
        PumpUntil([] { return TextOf(LogView).find(L"line 1249\r") != std::wstring::npos; }));
    text = TextOf(LogView);
    EXPECT_EQ(text.find(L"…… 前250行未显示 ……\r"), 0u);
    EXPECT_EQ(text.find(L"line 249\r"), std::wstring::npos);
    EXPECT_EQ(SelectedText(LogView), L"line 700");
}

TEST_F(LogSink, OverLongLinesAreCutAt8191Characters) {
    const std::wstring longText(10000, L'x');
    WriteLog(LOG_STAMP, ROW_LSP, L"%s", longText.c_str());
    const std::vector<std::wstring> stored = StoredLinesOfRow(ROW_LSP);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].size(), 8191u);
    EXPECT_EQ(stored[0].back(), L'x');
}

// The cut keeps the line's own end: the next line is not glued to it, in the pane or the
// report.
TEST_F(LogSink, ACutLineKeepsItsLineEnd) {
    const std::wstring longText(10000, L'x');
    WriteLog(LOG_STAMP, ROW_LSP, L"lsp : %s\r\n", longText.c_str());
    WriteLog(0, ROW_LSP, L"next\r\n");
    const std::vector<std::wstring> stored = StoredLinesOfRow(ROW_LSP);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].size(), 8191u);
    EXPECT_EQ(stored[0].substr(8187), L"xx\r\n");
    EXPECT_EQ(stored[1], L"next\r\n");
    PumpWaiting();
    const std::wstring pane = TextOf(LogView);
    EXPECT_NE(pane.find(L"next"), std::wstring::npos);
    EXPECT_EQ(pane.find(L"xnext"), std::wstring::npos);
}

TEST_F(LogSink, SendHandsTheAssembledReportToTheUpload) {
    SetWindowTextW(QqEdit, L"12345");
    SetWindowTextW(ProblemEdit, L"播放卡顿");
    WriteLog(0, ROW_USER, L"b\r\n");
    WriteLog(0, ROW_OS, L"a\r\n");
    WriteLog(0, ROW_NONE, L"not kept\r\n");
    WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, L"开始发送检测日志及反馈\r\n");
    ASSERT_TRUE(PumpUntil([] { return !UploadInFlight(); }));

    const std::wstring expected = L"a\r\nb\r\nQQ:12345\r\nFeedback:播放卡顿\r\n";
    std::wstring sent(UploadedReport.size() / 2, L'\0');
    memcpy(&sent[0], UploadedReport.data(), UploadedReport.size());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(UploadedReport.size(), expected.size() * 2);
    EXPECT_TRUE(ReportSent);
}

TEST_F(LogSink, AFailedUploadLeavesTheReportUnsent) {
    UploadSucceeds = false;
    for (int press = 0; press < 2; ++press) {
        WriteLog(LOG_STAMP | LOG_SEND, ROW_NONE, L"开始发送检测日志及反馈\r\n");
        ASSERT_TRUE(PumpUntil([] { return !UploadInFlight(); }));
    }
    EXPECT_EQ(Uploads, 2);
    EXPECT_FALSE(ReportSent);
}

// Lines wait for the window thread and are shown in one batch, in the order they were
// written, whichever thread wrote them.
TEST_F(LogSink, LinesOfBothThreadsKeepTheirOrderInThePane) {
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            WriteLog(0, ROW_OS, L"from the worker\r\n");
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    EXPECT_EQ(StoredLinesOfRow(ROW_OS).size(), 1u);

    WriteLog(0, ROW_NONE, L"from the window\r\n");
    EXPECT_EQ(TextOf(LogView), L"");
    PumpWaiting();
    EXPECT_EQ(WithoutLineEnds(TextOf(LogView)), L"from the workerfrom the window");
}

TEST_F(LogSink, ANewRunDropsLinesThatWaitForThePane) {
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            WriteLog(0, ROW_NONE, L"old run\r\n");
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    StartRun();
    PumpWaiting();
    EXPECT_EQ(TextOf(LogView), L"");
}

// A worker that outlived its run's stop (a slow check) writes nothing into the next run: not
// into the report, the pane, the status bar or a row's cells.
TEST_F(LogSink, AReplacedRunsWorkerWritesNothing) {
    struct Steps {
        HANDLE joined, replaced;
    } steps = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
               CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* argument) -> DWORD {
            auto* steps = static_cast<Steps*>(argument);
            JoinRun(CurrentRun);
            WriteLog(0, ROW_OS, L"while current\r\n");
            SetRowCell(ROW_OS, CELL_RESULT, L"通过");
            SetEvent(steps->joined);
            WaitForSingleObject(steps->replaced, INFINITE);
            WriteLog(LOG_STAMP, ROW_OS, L"after the stop\r\n");
            SetRowCell(ROW_OS, CELL_RESULT, L"未通过");
            return 0;
        },
        &steps, 0, nullptr);
    // The worker's cell reaches the list by a message posted to this thread.
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(steps.joined, 0) == WAIT_OBJECT_0; }));
    PumpWaiting();
    EXPECT_EQ(StoredLinesOfRow(ROW_OS).size(), 1u);
    EXPECT_EQ(RowCell(ROW_OS, CELL_RESULT), L"通过");
    EXPECT_EQ(ListCell(ROW_OS, CELL_RESULT), L"通过");
    StopWorker(); // a new run starts: the old run ends, its lines are cleared
    StartRun();
    const std::wstring status = TextOf(StatusBar);
    SetEvent(steps.replaced);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }));
    PumpWaiting();
    EXPECT_TRUE(StoredLinesOfRow(ROW_OS).empty());
    EXPECT_EQ(TextOf(LogView), L"");
    EXPECT_EQ(TextOf(StatusBar), status);
    EXPECT_EQ(RowCell(ROW_OS, CELL_RESULT), L"");
    EXPECT_EQ(ListCell(ROW_OS, CELL_RESULT), L"");
    for (HANDLE handle : {worker, steps.joined, steps.replaced})
        CloseHandle(handle);
}

} // namespace

// Stands in for the network upload: keeps what it was given.
bool UploadReport(const uint8_t* report, size_t reportBytes) {
    ++Uploads;
    UploadedReport.assign(report, report + reportBytes);
    return UploadSucceeds;
}
