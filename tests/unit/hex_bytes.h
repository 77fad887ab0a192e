// Byte listings for the framing tests, written as hex the way frames are documented.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Hex bytes separated by spaces or commas.
inline Bytes Hex(const std::string& text, bool openChecksum = false) {
    std::string cleaned = text;
    for (char& c : cleaned)
        if (c == ',')
            c = ' ';
    std::istringstream in(cleaned);
    Bytes bytes;
    std::string word;
    while (in >> word)
        bytes.push_back(
            openChecksum && word == "cc" ? 0 : static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

// A frame listing in which "cc" marks a checksum byte that sealing fills in (0 before).
inline Bytes Listing(const std::string& text) {
    return Hex(text, true);
}
