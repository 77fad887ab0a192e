// The check run: one pass over every check, started at start-up and by "重复检测".
#pragma once

// Clears the log pane and the previous run's state and starts the checks.
void StartCheckRun();
