// RC4 under the key setting: what the server list decoder and the file commands share.
#pragma once

#include <cstddef>
#include <cstdint>

// Transforms the buffer in place with RC4 under the key setting, read afresh at every call.
// False, and the buffer left alone, when the key is empty.
bool Rc4Crypt(uint8_t* buffer, size_t length);
