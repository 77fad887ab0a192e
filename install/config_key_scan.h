// Reads the cache directory out of the player's configuration file: UTF-16LE text in which
// the quoted key "DownLoadSavePath" is followed by its value in the next pair of double
// quotes. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file's bytes as UTF-16LE text: an odd last byte becomes a unit with a zero high byte;
// no byte-order mark is skipped.
std::u16string ConfigTextOfBytes(const uint8_t* bytes, size_t size);

// Finds the value of the quoted key, verbatim (no trimming, no unescaping). False when the
// key or either quote of the value is missing; `value` is then unchanged.
bool ScanDownLoadSavePath(const std::u16string& text, std::u16string& value);
