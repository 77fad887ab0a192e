// A /json run: one check run with the window never shown, whose results are written to a file
// as JSON before the program exits with a code that sums them up.
#pragma once

#include "run/check_run.h"

#include <string>

// Whether the results can be written to FILE, proved before anything is checked or sent:
// ERROR_SUCCESS, or why not as a Windows error code (ERROR_PATH_NOT_FOUND: its folder does not
// exist; ERROR_DIRECTORY: FILE is a folder; ERROR_FILENAME_EXCED_RANGE: FILE or the file
// written beside it does not fit a path; otherwise the error of creating or opening them).
// Gives FILE's full path.
unsigned long CheckJsonFile(const std::wstring& file, std::wstring* fullPath);

// Takes the run's file and whether its report is sent at the end, and notes the start.
// False when CheckJsonFile finds the file cannot be written: nothing is run, and `reason` holds
// one line for the starter that names the file and says why.
bool PrepareJsonRun(const std::wstring& file, bool upload, std::wstring* reason);

// Follows the run, once PrepareJsonRun has taken it: at its end, sends its report first when
// asked, else writes the file and closes the window.
void OnRunEventForJson(RunEvent event);

// The report upload's outcome has been handled: a run waiting for it writes its file now.
void OnUploadSettledForJson(bool sent);

// The process's exit code: the rows' sum, or 3 when the file could not be written.
int JsonRunExitCode();
