// Evaluation arithmetic and the configuration file's place.
#include "net/evaluation_rules.h"

namespace {

// The fastest answered request so far; a tie keeps the earlier one.
void Choose(int* chosen, int candidate, const std::vector<RequestOutcome>& requests) {
    // Only answered requests reach this, so both round trips are real measurements. A negative
    // index means nothing has been chosen yet.
    if (*chosen < 0 || requests[candidate].roundTrip < requests[*chosen].roundTrip)
        *chosen = candidate;
}

bool SameServer(const RequestOutcome& request, const ServerEndpoint& server) {
    // A login request never counts toward a center server, even when it went to the same address
    // and port.
    return request.center && request.address == server.address && request.port == server.port;
}

// A listed center server passes when it got requests and none of them failed.
int CountPassedCenters(const std::vector<RequestOutcome>& requests,
                       const std::vector<ServerEndpoint>& centerServers) {
    int passed = 0;
    for (const ServerEndpoint& server : centerServers) {
        bool sent = false, failed = false;
        for (const RequestOutcome& request : requests) {
            if (!SameServer(request, server))
                continue;
            sent = true;
            // A single unanswered request fails the server, however many of its other requests
            // were answered.
            failed = failed || !request.answered;
        }
        if (sent && !failed)
            ++passed;
    }
    return passed;
}

} // namespace

Evaluation EvaluateOutcomes(const std::vector<RequestOutcome>& requests,
                            const std::vector<ServerEndpoint>& centerServers, size_t userEntries) {
    // Both chosen indices start at -1 and stay there until an answered request of their kind is
    // seen.
    Evaluation result = {false, false, 0, 0, -1, -1, 0, 0, false, false};
    for (int i = 0; i < static_cast<int>(requests.size()); ++i) {
        const RequestOutcome& request = requests[i];
        if (request.answered) {
            // Answered requests never count as failures. They only compete for the fastest of
            // their kind.
            Choose(request.center ? &result.chosenCenter : &result.chosenUser, i, requests);
            continue;
        }
        bool& repair = request.center ? result.centerRepair : result.userRepair;
        int& failures = request.center ? result.centerFailures : result.userFailures;
        if (request.dnsLinked)
            repair = true;
        ++failures;
    }
    result.centerPassed = CountPassedCenters(requests, centerServers);
    // Example: 3 user entries and 1 failed user request give 2.
    result.userPassed = static_cast<int>(userEntries) - result.userFailures;
    // An empty center list fails the row even though it has no failures.
    result.centerPass = result.centerFailures == 0 && !centerServers.empty();
    result.userPass = result.userFailures == 0 && userEntries > 0;
    return result;
}

RowCause ServerRowCause(const Evaluation& evaluation, bool center, bool listDownloaded,
                        size_t entries, const std::vector<RequestOutcome>& requests) {
    if (center ? evaluation.centerPass : evaluation.userPass)
        return CAUSE_NONE;
    if (entries == 0)
        return listDownloaded ? CAUSE_LIST_EMPTY : CAUSE_LIST_DOWNLOAD_FAILED;
    // Any request of this kind that got a reply means a server spoke but refused. Otherwise no
    // server of this kind answered at all.
    for (const RequestOutcome& request : requests)
        if (request.center == center && request.heard)
            return center ? CAUSE_CENTER_FAILED : CAUSE_USER_FAILED;
    return center ? CAUSE_CENTER_SILENT : CAUSE_USER_SILENT;
}

std::u16string DownloaderConfigCandidate(const std::u16string& appData, unsigned osMajor) {
    std::u16string path = appData;
    if (osMajor < 6) {
        path += u"\\Orvane\\Common";
    } else {
        // Example: "...\AppData\Roaming" becomes
        // "...\AppData\LocalLow\Orvane\Common\PelkorConfig.ini". Without a "\Roaming" part, the
        // file name is appended to appData directly.
        const size_t roaming = path.find(u"\\Roaming");
        if (roaming != std::u16string::npos)
            path = path.substr(0, roaming) + u"\\LocalLow\\Orvane\\Common";
    }
    return path + u"\\PelkorConfig.ini";
}
