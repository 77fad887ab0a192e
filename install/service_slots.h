// The player's background service table: 16 slots of 12 bytes at the start of a named
// shared-memory block, and the rule that tells a live slot from a stale one. Platform-free.
#pragma once

#include <cstdint>

constexpr int SERVICE_SLOT_COUNT = 16;
constexpr int SERVICE_SLOT_WORDS = 3; // state, port, heartbeat: 32-bit little-endian each
constexpr uint32_t SERVICE_TABLE_BYTES = SERVICE_SLOT_COUNT * SERVICE_SLOT_WORDS * 4;

struct LocalServiceSlot {
    uint32_t state;     // the slot counts from 3 on
    uint32_t port;      // TCP port on 127.0.0.1 in the low 16 bits; 0 = none
    uint32_t heartbeat; // last sign of life, seconds since 1970
};

enum SlotVerdict {
    SLOT_IGNORED, // not counted: state below 3 or no port
    SLOT_STALE,   // counted, but its heartbeat is more than 60 s old: to be cleared
    SLOT_LIVE,    // counted and recent (or in the future)
};

// `now` is taken once per table, in seconds since 1970. The heartbeat's 60 s of grace are
// added in 32-bit arithmetic, so a heartbeat within 60 s of 2^32 wraps round and is stale.
SlotVerdict JudgeServiceSlot(const LocalServiceSlot& slot, uint64_t now);
