// The layered service provider check: every Winsock catalogue entry whose provider DLL is
// not the system's own mswsock.dll is logged under "LSP劫持".
#pragma once

#include <winsock2.h>

// The private heap of one check; null outside it.
extern HANDLE ProviderHeap;

// Lists the catalogue. Logs every foreign provider; the row fails only when the catalogue
// cannot be read. Runs on the check run's worker thread.
void CheckLayeredProviders();

// Reads the whole transport provider catalogue into a block of ProviderHeap and stores the
// number of records in *count. Null (count 0) when it cannot be read. The caller frees the
// block to ProviderHeap.
WSAPROTOCOL_INFOW* EnumerateProviders(int* count);

// True when the provider at this registered path is logged: its environment variables
// expand within the path buffer and its file name and extension, in whatever folder and
// case, are not those of the system's own mswsock.dll. An empty path or one that does not
// fit is skipped.
bool IsForeignProviderPath(const wchar_t* path);
