// What the server list download reads from the HTTP answer's headers. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The length of the body as it reaches the file: the value of the answer's Content-Length
// header, matched ignoring case. None when there is no such header, when a value is not a
// plain decimal number that fits, when two values differ, or when the body is sent coded
// (a Content-Encoding other than identity) or in chunks (Transfer-Encoding): the length is
// then unknown.
std::optional<uint64_t> AnnouncedLength(const std::u16string& headers);
