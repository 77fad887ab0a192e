// The server test evaluation for any outcome of the requests a run can send: up to two per
// listed center server and one login per user entry. Its figures stay within 0 and the
// number of entries, the failures are the requests not answered with success, a repair is
// asked for exactly when a request on the name resolution's path failed, and the chosen
// request is the fastest answered one of its kind (the earliest on a tie).
#include <cstdint>
#include <vector>

#include "net/evaluation_rules.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Expected {
    int failures = 0;
    bool repair = false;
    int chosen = -1;
};

Expected Recount(const std::vector<RequestOutcome>& requests, bool center) {
    Expected expected;
    for (int i = 0; i < static_cast<int>(requests.size()); ++i) {
        const RequestOutcome& request = requests[i];
        if (request.center != center)
            continue;
        if (!request.answered) {
            ++expected.failures;
            expected.repair = expected.repair || request.dnsLinked;
        } else if (expected.chosen < 0 || request.roundTrip < requests[expected.chosen].roundTrip) {
            expected.chosen = i;
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::vector<ServerEndpoint> centers;
    for (uint8_t i = 0; i < data[0] % 8; ++i)
        centers.push_back({0x0100007Fu + (static_cast<uint32_t>(i % 5) << 24),
                           static_cast<uint16_t>(9001 + i % 3)});
    size_t userEntries = data[1] % 8;

    // Each request: flags (kind, answered, on the name resolution's path, which server) and a
    // round trip.
    std::vector<RequestOutcome> requests;
    size_t logins = 0;
    for (size_t at = 2; at + 2 < size; at += 3) {
        const uint8_t flags = data[at];
        RequestOutcome request{};
        request.center = (flags & 1) != 0;
        request.answered = (flags & 2) != 0;
        request.dnsLinked = (flags & 4) != 0;
        request.roundTrip = static_cast<uint32_t>(data[at + 1] | (data[at + 2] << 8))
                            << (flags >> 6 << 3);
        if (request.center) {
            if (centers.empty())
                continue;
            const ServerEndpoint& server = centers[(flags >> 3) % centers.size()];
            request.address = server.address;
            request.port = server.port;
        } else {
            ++logins;
        }
        requests.push_back(request);
    }
    // A run sends one login per user entry and never more.
    if (userEntries < logins)
        userEntries = logins;

    const Evaluation e = EvaluateOutcomes(requests, centers, userEntries);
    FUZZ_CHECK(e.centerPassed >= 0 && e.centerPassed <= static_cast<int>(centers.size()));
    FUZZ_CHECK(e.userPassed >= 0 && e.userPassed <= static_cast<int>(userEntries));
    const Expected center = Recount(requests, true);
    const Expected user = Recount(requests, false);
    FUZZ_CHECK(e.centerFailures == center.failures && e.userFailures == user.failures);
    FUZZ_CHECK(e.centerRepair == center.repair && e.userRepair == user.repair);
    FUZZ_CHECK(e.chosenCenter == center.chosen && e.chosenUser == user.chosen);
    // A row passes only when its list named a server and none of its requests failed.
    FUZZ_CHECK(e.centerPass == (!centers.empty() && center.failures == 0));
    FUZZ_CHECK(e.userPass == (userEntries > 0 && user.failures == 0));
    return 0;
}
