// The server lists of a run, read from the downloaded check_iplist.conf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One decoded server entry.
struct ServerAddr {
    uint32_t address; // IPv4, network byte order (as inet_addr gives it)
    uint16_t port;    // host byte order
};

// Entries in file order, exactly as read (converted to UTF-16).
extern std::vector<std::wstring> CenterServerList;
extern std::vector<std::wstring> UserServerList;

// Reads, decrypts and splits ToolDir\check_iplist.conf into the two lists. Every failure is
// silent: the lists then stay as they are.
void ParseServerListFile();

// "a.b.c.d[:port]" to an address and port: no port gives 80, an address that is not one
// gives 255.255.255.255.
ServerAddr DecodeServerEntry(const std::wstring& entry);

// "%u.%u.%u.%u" of an address in network byte order.
std::wstring AddressText(uint32_t address);
