// The local service check: finds the player's background service through its shared-memory
// table, clears stale slots and tries a TCP connection to every live instance.
#pragma once

#include "install/installation_discovery.h"

#include <vector>

// Reads the "V2.0" and the "V1.0" tables, tries every live port once, all at the same time,
// logs "V2.0", then "V1.0", and sets the result list's rows 4 and 5.
void CheckLocalService();

// Tries a TCP connection to 127.0.0.1 at each port, all at the same time; for each port 0
// when the connection is accepted, else the Winsock error code: WSAETIMEDOUT when no answer
// comes within LOOPBACK_CONNECT_TIMEOUT_MS of the start, which bounds the whole call.
std::vector<int> TestLoopbackPorts(const std::vector<unsigned short>& ports);

constexpr unsigned LOOPBACK_CONNECT_TIMEOUT_MS = 5000;
