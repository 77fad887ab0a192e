// The installation check: install directory, version and cache directory of both player
// generations, with the repair of a missing cache directory.
#pragma once

#include <string>

// The cache directory this run found for a generation (1 = "V1.0", 2 = "V2.0"), empty when
// it found none. Emptied when the installation check starts; a replaced run's worker neither
// empties nor records one, so it holds only what the current run found.
std::wstring PlayerCachePath(int generation);

// Reports both generations ("V2.0" first) and sets the result list's rows 1 to 3.
void CheckInstallation();
