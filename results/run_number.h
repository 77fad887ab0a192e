// The number of the current check run. Every run has one; a worker that outlived its run
// compares its number before each step, each send and each result, and ends quietly when it
// is no longer current, so that it never touches a newer run. Platform-free.
#pragma once

#include <atomic>

extern std::atomic<unsigned> CurrentRun;

// True unless the calling thread is the worker of a run that is no longer current. Always
// true on the window thread. Lines and cells of a replaced run's worker are dropped.
bool RunIsCurrent();

// Makes the calling thread the worker of the given run.
void JoinRun(unsigned run);

// The run the calling thread works for; 0 on the window thread.
unsigned JoinedRun();
