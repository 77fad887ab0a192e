// RC4 against published test vectors, and the properties the file commands rely on.
#include "base/rc4.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the string's bytes as they are, embedded zero bytes included.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Reads pairs of hex digits with no separators between them.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

// Each plaintext is transformed in place and compared with its ciphertext. The last case's zero
// plaintext makes the output the bare key stream.
TEST(Rc4, MatchesPublishedVectors) {
    struct Case {
        std::string key;
        std::string plain;
        std::string cipherHex;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        // RFC 6229, 40-bit key 0x0102030405, key stream from offset 0.
        {std::string("\x01\x02\x03\x04\x05"), std::string(16, '\0'),
         "b2396305f03dc027ccc3524a0a1118a8"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = Bytes(c.plain);
        ASSERT_TRUE(Rc4Transform(c.key, data.data(), data.size()));
        EXPECT_EQ(data, Hex(c.cipherHex)) << c.key;
    }
}

// The key stream depends only on the key and is XORed with the data, so a second pass with the
// same key restores the input.
TEST(Rc4, TransformingTwiceGivesTheOriginalBack) {
    std::vector<uint8_t> original(1000);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> data = original;
    ASSERT_TRUE(Rc4Transform("tovmarek", data.data(), data.size()));
    EXPECT_NE(data, original);
    ASSERT_TRUE(Rc4Transform("tovmarek", data.data(), data.size()));
    EXPECT_EQ(data, original);
}

// Everything after the first zero byte is ignored, so this key gives the same output as "Key" in
// the published vectors.
TEST(Rc4, KeyEndsAtItsFirstZeroByte) {
    std::vector<uint8_t> cut = Bytes("Plaintext");
    ASSERT_TRUE(Rc4Transform(std::string("Key\0ignored", 11), cut.data(), cut.size()));
    EXPECT_EQ(cut, Hex("bbf316e8d940af0ad3"));
}

// A key that is empty, or that starts with a zero byte, makes the call return false and leaves the
// data as it was.
TEST(Rc4, EmptyKeyIsRefusedAndTheBufferLeftAlone) {
    for (const std::string& key : {std::string(), std::string("\0abc", 4)}) {
        std::vector<uint8_t> data = Bytes("unchanged");
        EXPECT_FALSE(Rc4Transform(key, data.data(), data.size()));
        EXPECT_EQ(data, Bytes("unchanged"));
    }
}
