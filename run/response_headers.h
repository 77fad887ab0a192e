// What the server list download reads from the HTTP answer's headers. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The body length the answer announces: the value of its Content-Length header, matched
// ignoring case. None when there is no such header, when a value is not a plain decimal
// number that fits, or when two values differ: the length is then unknown.
std::optional<uint64_t> AnnouncedLength(const std::u16string& headers);
