// State shared by the name resolution check, the server exchange and the evaluation.
#pragma once

#include "net/server_list.h"

#include <winsock2.h>

#include <mutex>
#include <vector>

// One request sent to a center or user server.
struct ServerRequest {
    int command;      // 1 register, 72 query, 76 login
    uint32_t address; // network byte order
    uint16_t port;    // host byte order
    int state;        // -1 sent, 0 answered with success, 3 timed out, 4 bad data frame
    SOCKET socket;
    uint32_t sendTick;
    uint32_t replyTick;
    bool dnsLinked; // the address was one the name resolution led to when it was sent
};

constexpr int REQUEST_SENT = -1;
constexpr int REQUEST_ANSWERED = 0;
constexpr int REQUEST_TIMED_OUT = 3;
constexpr int REQUEST_BAD_DATA = 4;

// Guards PendingRequests, ResolvedCenterAddrs and AnnouncedUserAddrs, which the worker and
// the window thread share.
extern std::mutex ServerTestLock;
extern std::vector<ServerRequest> PendingRequests;
extern std::vector<ServerAddr> ResolvedCenterAddrs; // center host's listed addresses, port 8000
extern std::vector<ServerAddr> AnnouncedUserAddrs;  // user servers named by those center servers

// Empties the lists of the previous run, closing its sockets and killing its timers.
void ResetServerTests();
