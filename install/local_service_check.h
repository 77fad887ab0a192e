// The local service check: finds the player's background service through its shared-memory
// table, clears stale slots and tries a TCP connection to every live instance.
#pragma once

#include "install/installation_discovery.h"

// Probes "V2.0", then "V1.0", and sets the result list's rows 4 and 5.
void CheckLocalService();

// Examines one generation's table. The flags belong to the caller, which clears them
// beforehand; the probe only ever sets them.
void ProbeLocalService(PlayerGeneration generation, bool& alive, bool& reachable);

// 0 when a TCP connection to 127.0.0.1 at this port is accepted, else the Winsock error
// code; WSAETIMEDOUT when no answer comes within LOOPBACK_CONNECT_TIMEOUT_MS.
int TestLoopbackPort(unsigned short port);

constexpr unsigned LOOPBACK_CONNECT_TIMEOUT_MS = 5000;
