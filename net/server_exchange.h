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

// WM_REPLIES_PENDING: handles what the requests' sockets received, datagrams, errors and
// closings, in the order they came.
void HandleWaitingReplies();

// Any other WM_TIMER: every request with this timer id (address + port) timed out.
void HandleRequestTimer(UINT_PTR timerId);

// The run's exchange is over (its evaluation comes next): closes the sockets and kills the
// timers of its requests, so that nothing a server sends later is read or logged, and writes
// how many came of each answer that came more than once. Window thread.
void EndServerExchange();
