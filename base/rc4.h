// The RC4 stream cipher, as published: used for the file commands and the server list.
// Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Transforms the buffer in place with a fresh key schedule from `key` (taken up to its first
// zero byte). Encryption and decryption are the same operation. False, and the buffer left
// alone, when the key is empty.
bool Rc4Transform(const std::string& key, uint8_t* buffer, size_t length);
