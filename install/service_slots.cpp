// The liveness rule of the background service's slots.
#include "install/service_slots.h"

namespace {

constexpr uint32_t MIN_COUNTED_STATE = 3;
constexpr uint32_t HEARTBEAT_GRACE_SECONDS = 60;

} // namespace

SlotVerdict JudgeServiceSlot(const LocalServiceSlot& slot, uint64_t now) {
    if (slot.state < MIN_COUNTED_STATE || slot.port == 0)
        return SLOT_IGNORED;
    const uint32_t liveUntil = slot.heartbeat + HEARTBEAT_GRACE_SECONDS;
    return now <= liveUntil ? SLOT_LIVE : SLOT_STALE;
}
