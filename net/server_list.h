// The server lists of a run, read from the downloaded check_iplist.conf.
#pragma once

#include "net/exchange_rules.h"

#include <cstdint>
#include <string>
#include <vector>

// Entries in file order, exactly as read (converted to UTF-16). Guarded by ServerTestLock: a
// worker walks a copy of them, so that a newer run may empty them meanwhile.
extern std::vector<std::wstring> CenterServerList;
extern std::vector<std::wstring> UserServerList;

// What became of the run's server list, so that the evaluation tells a list never downloaded
// from one that named no server. Guarded by ServerTestLock; emptied with the lists.
enum ServerListOutcome {
    LIST_NOT_DOWNLOADED, // the download failed, or the run did not get that far
    LIST_UNREADABLE,     // downloaded, but could not be read or decrypted
    LIST_READ,
};
extern ServerListOutcome ServerListState;

// ToolDir\check_iplist.conf: where the download puts the list and the parser reads it.
std::wstring ServerListPath();

// Reads, decrypts and splits the list file into the two lists, unless the calling worker's run
// is no longer current. Says on the server rows why a list could not be read or named no
// server of a kind, and which of its lines could not be used.
void ParseServerListFile();

// "a.b.c.d[:port]" to an address and port: no port gives 80, an address that is not one
// gives 255.255.255.255.
ServerAddr DecodeServerEntry(const std::wstring& entry);

// "%u.%u.%u.%u" of an address in network byte order.
std::wstring AddressText(uint32_t address);
