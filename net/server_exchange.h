// The register, query and login exchange with the center and user servers.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Server replies counted in the current run: the finish timer evaluates once every request
// has its reply. Window thread.
extern uint32_t ReplyCount;

// Worker thread: a register and a query to every center server, 100 ms apart.
void RunCenterServerTest();

// Worker thread: a login to every user server, 100 ms apart.
void RunUserServerTest();

// WM_SOCKET_EVENT: a request's socket has a datagram, an error or was closed.
void HandleSocketEvent(SOCKET socket, WORD event, WORD error);

// Any other WM_TIMER: every request with this timer id (address + port) timed out.
void HandleRequestTimer(UINT_PTR timerId);
