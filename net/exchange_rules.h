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

// The timer id of a new request to address:port, given the ids the run's requests already
// carry. Every request has a timer of its own, so that a time-out marks only its request and a
// reply stops only its request's: the id is address + port (32-bit sum), unless that sum is 0
// or one of the window's own timers (TIMER_FINISH, TIMER_DNS), or a request already carries it
// (the query after its server's register; two sums can agree: 127.0.0.2:8256 and
// 127.1.0.2:8000); the request then gets the smallest id that is none of those.
uint32_t ChooseTimerId(const std::vector<uint32_t>& taken, uint32_t address, uint16_t port);
