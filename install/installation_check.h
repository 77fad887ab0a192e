// The installation check: install directory, version and cache directory of both player
// generations, with the repair of a missing cache directory.
#pragma once

#include <string>

// The cache directory found for each generation, indexed by PlayerGeneration (1 = "V1.0",
// 2 = "V2.0"; index 0 is unused). Empty until found; a value found once is kept for the
// process, so a later run that finds none still knows it. Written and read on the worker only.
extern std::wstring PlayerCachePath[3];

// Reports both generations ("V2.0" first) and sets the result list's rows 1 to 3.
void CheckInstallation();
