// The check run: one pass over every check, started at start-up and by "重复检测". A worker
// thread runs the local checks, downloads the server list and sends the server requests; the
// finish timer then waits for the replies and hands over to the evaluation.
#pragma once

extern int FinishTicks; // TIMER_FINISH ticks of the current run

// Clears the log pane and the previous run's state and starts the worker.
void StartCheckRun();

// Stops the current worker: ends its run (its worker leaves at its next step), signals its
// stop event and waits up to 2000 ms for it. Also called when the window is destroyed.
void StopWorker();

// TIMER_FINISH: evaluates at the first tick with every reply in, or at the sixth tick, which
// ends the run; a close the user asked for during the run then sends its report and closes.
void OnFinishTick();

// A run is in progress from its start until its evaluation ends it. The report sent or saved
// is always that of an ended run, so the report commands wait for the end.
bool RunInProgress();
// True once any run of the process has ended.
bool AnyRunEnded();
// Ends the current run: its evaluation is done, or it could not start.
void EndCheckRun();

// What the driver announces about its runs. Whoever cares (the report commands, the /json
// run, the window) listens; the driver calls none of them.
enum class RunEvent {
    Started, // a run has started: until it ends, its report is not complete
    Ended,   // the run has ended; a close asked for during it may now proceed
};
using RunListener = void (*)(RunEvent event);

// Adds a listener, told of every later event in the order the listeners were added; adding one
// twice changes nothing. Window thread, like the events.
void ListenToRuns(RunListener listener);
