// The liveness rule of the background service's slots.
#include "install/service_slots.h"

#include <gtest/gtest.h>

namespace {

TEST(JudgeServiceSlot, HeartbeatAgeStateAndPort) {
    const uint64_t now = 1'790'000'000; // a moment in 2026
    const uint32_t then = static_cast<uint32_t>(now);
    struct Case {
        const char* name;
        LocalServiceSlot slot;
        uint64_t now;
        SlotVerdict verdict;
    };
    const Case cases[] = {
        {"fresh", {3, 9000, then}, now, SLOT_LIVE},
        {"exactly 60 s old", {3, 9000, then - 60}, now, SLOT_LIVE},
        {"61 s old", {3, 9000, then - 61}, now, SLOT_STALE},
        {"in the future", {3, 9000, then + 3600}, now, SLOT_LIVE},
        {"state above 3 counts", {7, 9000, then - 61}, now, SLOT_STALE},
        {"state 2 is ignored, however old", {2, 9000, 0}, now, SLOT_IGNORED},
        {"state 0 is ignored", {0, 9000, then}, now, SLOT_IGNORED},
        {"port 0 is ignored", {3, 0, 0}, now, SLOT_IGNORED},
        {"only high port bits still count", {3, 0x10000, then}, now, SLOT_LIVE},
        // heartbeat + 60 wraps round to 19: stale, although the heartbeat is far ahead.
        {"grace wraps past 2^32", {3, 9000, 0xFFFFFFD7u}, now, SLOT_STALE},
        {"last heartbeat that does not wrap", {3, 9000, 0xFFFFFFC3u}, now, SLOT_LIVE},
        // The clock is read in 64 bits: past 2^32 seconds nothing in 32 bits is recent.
        {"clock past 2^32", {3, 9000, 0xFFFFFFC3u}, 0x100000000ull, SLOT_STALE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeServiceSlot(c.slot, c.now), c.verdict) << c.name;
}

} // namespace
