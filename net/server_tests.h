// State shared by the name resolution check, the server exchange and the evaluation.
#pragma once

#include "net/server_list.h"

#include <winsock2.h>

#include <mutex>
#include <string>
#include <vector>

// One kind of answer a request has had: how many came, and the line the first one wrote.
struct AnswerTally {
    int kind;
    unsigned count;
    unsigned flags; // of the line
    int row;
    std::wstring line; // without its line end
};

// One request sent to a center or user server.
struct ServerRequest {
    int command;      // 1 register, 72 query, 76 login
    uint32_t address; // network byte order
    uint16_t port;    // host byte order
    int state;        // -1 sent, 0 answered with success, 3 timed out
    SOCKET socket;
    uint32_t sendTick;
    uint32_t replyTick;
    bool dnsLinked;    // the address was one the name resolution led to when it was sent
    uint32_t timerId;  // its time-out, its own; 0 for a request never sent
    bool replyCounted; // a reply to it was counted in ReplyCount: a server answering twice
                       // must not stand in for a request still unanswered
    std::vector<AnswerTally> tallies; // each kind of answer is logged once, then counted
};

constexpr int REQUEST_SENT = -1; // also a request answered with a failure, or never sent
constexpr int REQUEST_ANSWERED = 0;
constexpr int REQUEST_TIMED_OUT = 3;

// Guards PendingRequests, ResolvedCenterAddrs, AnnouncedUserAddrs and the two server lists,
// which the worker and the window thread share. A worker adds to them only while its run is
// current, checked under this lock, and a new run empties them under it.
extern std::mutex ServerTestLock;
extern std::vector<ServerRequest> PendingRequests;
extern std::vector<ServerAddr> ResolvedCenterAddrs; // center host's listed addresses, port 8000
extern std::vector<ServerAddr> AnnouncedUserAddrs;  // user servers named by those center servers

// Empties the lists of the previous run, the server lists too, closing its sockets and
// killing its timers.
void ResetServerTests();

// The name resolution found this address of the center server host: noted once when it begins
// an entry of CenterServerList.
void NoteResolvedCenter(uint32_t address);
