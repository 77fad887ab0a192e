// The player's cache directory: found in the generation's configuration file, tested for
// writing, and the security with which a missing one is created again.
#pragma once

#include "install/installation_discovery.h"

#include <windows.h>

#include <string>

// The security for re-creating a cache directory. The descriptor is owned by the record and
// released with ReleaseLowIntegritySecurity once the attributes have been used.
struct LowIntegritySecurity {
    SECURITY_ATTRIBUTES attributes;
    PSECURITY_DESCRIPTOR descriptor;  // absolute, from the process heap
    PSECURITY_DESCRIPTOR labelSource; // self-relative, holds the SACL the descriptor points to
};

// The cache directory recorded in the generation's configuration file, possibly empty. On
// failure (no folder, no file, no quoted key) `cacheDir` is left as it was.
bool FindCacheDir(PlayerGeneration generation, std::wstring& cacheDir);

// True when a file can be created in the directory (the probe is deleted again).
bool TestDirWritable(const std::wstring& directory);

// Fills the record: a descriptor with the low-integrity label and no DACL, so the directory
// inherits its parent's permissions and low-integrity processes may write into it. Returns
// the attributes to pass to the creating call.
SECURITY_ATTRIBUTES* MakeLowIntegritySecurity(LowIntegritySecurity& record);

void ReleaseLowIntegritySecurity(LowIntegritySecurity& record);
