// The arithmetic of the server test evaluation and the place of the downloader's
// configuration file. Platform-free.
#pragma once

#include "results/causes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the evaluation needs of one sent request.
struct RequestOutcome {
    bool center;   // a register or query (else a login)
    bool answered; // answered with success; anything else is a failed request
    bool dnsLinked;
    uint32_t roundTrip; // replyTick - sendTick, for answered requests
    uint32_t address;   // network byte order
    uint16_t port;
    bool heard; // a reply came in time, whatever it said
};

struct ServerEndpoint {
    uint32_t address;
    uint16_t port;
};

struct Evaluation {
    bool centerRepair; // a center request on the name resolution's path failed
    bool userRepair;
    int centerFailures; // failed requests: unanswered, answered with a failure, or never sent
    int userFailures;
    int chosenCenter; // index of the fastest answered center request, -1 if none
    int chosenUser;
    int centerPassed; // center servers none of whose requests failed
    int userPassed;   // user entries minus user failures
    // A row passes when none of its requests failed and its list named a server: a list that
    // named none, or could not be read, verified nothing.
    bool centerPass;
    bool userPass;
};

// Evaluates the requests in sending order against the listed servers. A failed request counts
// however the wait ended: with every reply counted, a reply may still have said "failed".
Evaluation EvaluateOutcomes(const std::vector<RequestOutcome>& requests,
                            const std::vector<ServerEndpoint>& centerServers, size_t userEntries);

// Why a server row (center or user) failed: its list was never downloaded or named no server
// of its kind, no server of its kind answered anything, or some failed while others were
// heard. CAUSE_NONE for a row that passed.
RowCause ServerRowCause(const Evaluation& evaluation, bool center, bool listDownloaded,
                        size_t entries, const std::vector<RequestOutcome>& requests);

// Where the downloader keeps PelkorConfig.ini, given the roaming application data folder:
// below Windows 6 under it, from 6 on in the LocalLow folder beside Roaming.
std::u16string DownloaderConfigCandidate(const std::u16string& appData, unsigned osMajor);
