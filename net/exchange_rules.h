// Platform-free rules of the server exchange: the address lists that hold each address once,
// and the timer id of a request.
#pragma once

#include <cstdint>
#include <vector>

// One server address.
struct ServerAddr {
    uint32_t address; // IPv4, network byte order (as inet_addr gives it)
    uint16_t port;    // host byte order
};

// True when the list holds this address, whatever the port.
bool HoldsAddress(const std::vector<ServerAddr>& list, uint32_t address);

// Adds the entry unless the list already holds its address. The lists are only asked whether
// they are empty and whether they hold an address, so one record per address is enough, and
// a hostile server list repeating one entry cannot make them grow.
void AddAddressOnce(std::vector<ServerAddr>& list, ServerAddr entry);

// A successful query reply of the center server at `centerAddress` names `user`: it becomes
// an announced user server when the name resolution led to that center server.
void NoteAnnouncedUser(std::vector<ServerAddr>& announced, const std::vector<ServerAddr>& resolved,
                       uint32_t centerAddress, ServerAddr user);

// What the choice of a timer id needs of a request already sent.
struct TimerUse {
    uint32_t address;
    uint16_t port;
    uint32_t timerId;
};

// The timer id of a new request to address:port. The requests to one server (its register and
// query) share one timer, and no two servers ever do: the id is address + port (32-bit sum),
// unless that sum is 0 or one of the window's own timers (TIMER_FINISH, TIMER_DNS), or another
// server's requests already carry it (two sums can agree: 127.0.0.2:8256 and 127.1.0.2:8000);
// the request then gets the smallest id that is none of those.
uint32_t ChooseTimerId(const std::vector<TimerUse>& pending, uint32_t address, uint16_t port);
