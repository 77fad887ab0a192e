// The layered service provider check: every Winsock catalogue entry whose provider DLL is
// not the system's own mswsock.dll is logged under "LSP劫持".
#pragma once

#include <winsock2.h>

// Lists the catalogue. Logs every foreign provider and every entry whose path could not be
// checked: the row shows "提示" when there is such an entry, and "无法检测" when the catalogue
// cannot be read. Runs on the check run's worker thread.
void CheckLayeredProviders();

// Reads the whole transport provider catalogue into a block of `heap` (the check's own) and
// stores the number of records in *count. Null (count 0) when it cannot be read, with the
// Winsock error code in *error when given. The caller frees the block to `heap`.
WSAPROTOCOL_INFOW* EnumerateProviders(HANDLE heap, int* count, int* error = nullptr);

enum ProviderPathVerdict {
    PROVIDER_SYSTEM,            // the system's own mswsock.dll, in whatever folder and case
    PROVIDER_FOREIGN,           // any other DLL: logged
    PROVIDER_PATH_EMPTY,        // nothing registered: the entry cannot be checked
    PROVIDER_PATH_TOO_LONG,     // the path does not fit the path buffer, as it is or expanded
    PROVIDER_PATH_UNEXPANDABLE, // its environment variables could not be expanded
};

// What a registered provider path (environment variables unexpanded) shows: only the file
// name and extension of the expanded path count.
ProviderPathVerdict JudgeProviderPath(const wchar_t* path);
