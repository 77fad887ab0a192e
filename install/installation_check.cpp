// The installation check: install directory, version and cache directory of both player
// generations, with the repair of a missing cache directory.
#include "install/installation_check.h"

std::wstring PlayerCachePath[3];
