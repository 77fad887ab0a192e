// The check run: one pass over every check, started at start-up and by "重复检测". A worker
// thread runs the local checks, downloads the server list and sends the server requests; the
// finish timer then waits for the replies and hands over to the evaluation.
#pragma once

#include <atomic>
#include <cstdint>

extern int FinishTicks;     // TIMER_FINISH ticks of the current run
extern uint32_t ReplyCount; // server replies handled in the current run

// Every run has a number. A worker that outlived its run's stop compares its number before
// each step, each send and each result, and ends quietly when it is no longer current, so it
// never touches a newer run.
extern std::atomic<unsigned> CurrentRun;

// True unless the calling thread is the worker of a run that is no longer current. Always
// true on the window thread. Lines and cells of a replaced run's worker are dropped.
bool RunIsCurrent();

// Makes the calling thread the worker of the given run.
void JoinRun(unsigned run);

// Clears the log pane and the previous run's state and starts the worker.
void StartCheckRun();

// Stops the current worker: ends its run (its worker leaves at its next step), signals its
// stop event and waits up to 2000 ms for it. Also called when the window is destroyed.
void StopWorker();

// TIMER_FINISH: evaluates at the first tick with every reply in, or at the sixth tick.
void OnFinishTick();

// A run is in progress from its start until its evaluation ends it. The report sent or saved
// is always that of an ended run, so the report commands wait for the end.
bool RunInProgress();
// True once any run of the process has ended.
bool AnyRunEnded();
// The evaluation ends the current run.
void EndCheckRun();
