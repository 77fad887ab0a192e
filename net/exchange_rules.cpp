// The address lists and the timer ids of the server exchange.
#include "net/exchange_rules.h"

#include "app/ids.h"

#include <algorithm>

namespace {

uint32_t NaturalTimerId(uint32_t address, uint16_t port) {
    return address + port;
}

bool IsReservedTimerId(uint32_t id) {
    return id == 0 || id == TIMER_FINISH || id == TIMER_DNS;
}

// An id is taken by any request sent, answered or not: its timer marks every request that
// carries it, so another request on it would be timed out with the first.
bool IsTakenTimerId(const std::vector<uint32_t>& taken, uint32_t id) {
    return std::find(taken.begin(), taken.end(), id) != taken.end();
}

} // namespace

bool HoldsAddress(const std::vector<ServerAddr>& list, uint32_t address) {
    return std::any_of(list.begin(), list.end(),
                       [address](const ServerAddr& known) { return known.address == address; });
}

void AddAddressOnce(std::vector<ServerAddr>& list, ServerAddr entry) {
    if (!HoldsAddress(list, entry.address))
        list.push_back(entry);
}

void NoteAnnouncedUser(std::vector<ServerAddr>& announced, const std::vector<ServerAddr>& resolved,
                       uint32_t centerAddress, ServerAddr user) {
    if (HoldsAddress(resolved, centerAddress))
        AddAddressOnce(announced, user);
}

uint32_t ChooseTimerId(const std::vector<uint32_t>& taken, uint32_t address, uint16_t port) {
    const uint32_t natural = NaturalTimerId(address, port);
    if (!IsReservedTimerId(natural) && !IsTakenTimerId(taken, natural))
        return natural;
    uint32_t id = 1;
    while (IsReservedTimerId(id) || IsTakenTimerId(taken, id))
        ++id;
    return id;
}
