// Starts check runs and resets the state each run begins with.
#include "run/check_run.h"

#include "app/main_window.h"
#include "run/log_sink.h"

void StartCheckRun() {
    if (LogView && IsWindow(LogView))
        SetWindowTextW(LogView, L"");
    ResetReportLines();
}
