// A /json run: one check run with the window never shown, whose results are written to a file
// as JSON before the program exits with a code that sums them up.
#pragma once

#include "run/check_run.h"

#include <string>

// Takes the run's file and whether its report is sent at the end, and notes the start.
// False when the file's folder does not exist or the file is a folder: nothing is run.
bool PrepareJsonRun(const std::wstring& file, bool upload);

// Follows the run, once PrepareJsonRun has taken it: at its end, sends its report first when
// asked, else writes the file and closes the window.
void OnRunEventForJson(RunEvent event);

// The report upload's outcome has been handled: a run waiting for it writes its file now.
void OnUploadSettledForJson(bool sent);

// The process's exit code: the rows' sum, or 3 when the file could not be written.
int JsonRunExitCode();
