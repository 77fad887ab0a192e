// The number of the current check run and the run each worker thread belongs to.
#include "results/run_number.h"

std::atomic<unsigned> CurrentRun;

namespace {
thread_local unsigned WorkerRun; // the run of this worker thread; 0 on the window thread
} // namespace

bool RunIsCurrent() {
    return WorkerRun == 0 || WorkerRun == CurrentRun;
}

void JoinRun(unsigned run) {
    WorkerRun = run;
}

unsigned JoinedRun() {
    return WorkerRun;
}
