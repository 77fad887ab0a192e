// The installation check: install directory, version and cache directory of both player
// generations, with the repair of a missing cache directory.
#pragma once

#include <string>

// The cache directory found for each generation, indexed by PlayerGeneration (1 = "V1.0",
// 2 = "V2.0"; index 0 is unused). Emptied when the installation check starts, so it holds
// only what this run found. Written and read on the worker only.
extern std::wstring PlayerCachePath[3];

// Reports both generations ("V2.0" first) and sets the result list's rows 1 to 3.
void CheckInstallation();
