// The player's cache directory: found in the generation's configuration file, tested for
// writing, and created again where it is missing and belongs.
#pragma once

#include "install/installation_discovery.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The security for re-creating a cache directory. The descriptor is owned by the record and
// released with ReleaseLowIntegritySecurity once the attributes have been used.
struct LowIntegritySecurity {
    SECURITY_ATTRIBUTES attributes;
    PSECURITY_DESCRIPTOR descriptor;  // absolute, from the process heap
    PSECURITY_DESCRIPTOR labelSource; // self-relative, holds the SACL the descriptor points to
};

// A real configuration file holds a few KB, and it lies where low-integrity programs can
// write: a larger one is not read at all.
constexpr uint64_t CONFIG_FILE_MAX_BYTES = 1024 * 1024;

enum CacheDirLookup {
    CACHE_DIR_FOUND,
    CACHE_DIR_NONE,    // no folder, no file or no quoted key
    CONFIG_TOO_LARGE,  // the file holds more than CONFIG_FILE_MAX_BYTES
    CONFIG_UNREADABLE, // the file is there but cannot be opened or read (locked, a folder)
};

// The cache directory recorded in the generation's configuration file, possibly empty, and
// that file's path; for CONFIG_UNREADABLE the system's error code in `error`. Unless found,
// `cacheDir` is left as it was.
CacheDirLookup FindCacheDir(PlayerGeneration generation, std::wstring& cacheDir,
                            std::wstring& configFile, unsigned& error);

// True when a file can be created in the directory. The probe is a new file, never one that
// exists (a file of the user's or a link keeps its name and content), and is gone again
// when the test ends.
bool TestDirWritable(const std::wstring& directory);

enum CacheRepair {
    CACHE_REPAIRED,      // the missing folders were created and the directory is writable
    CACHE_REPAIR_FAILED, // nothing was missing, or creating or the second write test failed
    CACHE_NOT_A_PLACE,   // no place for a cache: nothing was created
    CACHE_RUN_REPLACED,  // the run was replaced: nothing was done
};

// Creates a missing cache directory again, and only the missing part of its path, where a
// cache belongs: on a local fixed drive, outside the Windows and Program Files folders and
// the user's special folders (Startup, Start Menu, Desktop, Documents and the like), with no
// link or other reparse point on the way. Only the cache directory itself gets the
// low-integrity label. A replaced run's worker creates nothing.
CacheRepair RecreateCacheDir(const std::wstring& cacheDir);

// Fills the record: a descriptor with the low-integrity label and no DACL, so the directory
// inherits its parent's permissions and low-integrity processes may write into it. Returns
// the attributes to pass to the creating call.
SECURITY_ATTRIBUTES* MakeLowIntegritySecurity(LowIntegritySecurity& record);

void ReleaseLowIntegritySecurity(LowIntegritySecurity& record);
