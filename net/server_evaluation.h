// The server tests' verdicts at the end of a run: the two server rows and the repairs.
#pragma once

#include <string>

// Where the center repair last found the downloader's configuration file; empty until then.
extern std::wstring DownloaderConfigPath;

// Called once per run by the finish timer; timedOut when the deadline ended the wait, which
// changes nothing: a failed request fails its row either way.
void EvaluateServerTests(bool timedOut);
