// Pins the center server host names in the system hosts file.
#pragma once

#include <string>

// Rewrites the hosts file so that both center server host names resolve to addressText.
// 0 success; 1 the hosts file cannot be read or the new file not written; 2 the hosts file
// cannot be replaced for lack of access (read-only, locked, denied); 3 any other failure to
// replace it. The old file stays intact until the new one is complete.
int RepairHostsFile(const std::wstring& addressText);
