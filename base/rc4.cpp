// RC4: key schedule, then the key stream XORed over the buffer. No bytes are discarded.
#include "base/rc4.h"

#include <utility>

bool Rc4Transform(const std::string& keyText, uint8_t* buffer, size_t length) {
    // Only the bytes before the first zero are key: "ab\0cd" keys with "ab".
    const std::string key = keyText.substr(0, keyText.find('\0'));
    if (key.empty())
        return false;
    uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats across the 256 steps: with a 5-byte key, step 7 takes key[2]. The
        // uint8_t casts make every index wrap modulo 256.
        j = static_cast<uint8_t>(j + state[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(state[i], state[j]);
    }
    uint8_t i = 0;
    j = 0;
    for (size_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        buffer[n] ^= state[static_cast<uint8_t>(state[i] + state[j])];
    }
    return true;
}
