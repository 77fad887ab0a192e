// Reading a fuzz input as little-endian 16-bit words and UTF-16 texts, for the targets whose
// inputs are texts of the program's own encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at;

    bool Done() const { return at + 1 >= size; }

    unsigned Word() {
        unsigned value = 0;
        for (int b = 0; b < 2 && at < size; ++b)
            value |= static_cast<unsigned>(data[at++]) << (8 * b);
        return value;
    }

    // UTF-16 text up to a 0xFFFF unit (which ends it) or the end of the input.
    std::u16string Text() {
        std::u16string text;
        while (!Done()) {
            const char16_t unit = static_cast<char16_t>(Word());
            if (unit == 0xFFFF)
                break;
            text += unit;
        }
        return text;
    }
};
