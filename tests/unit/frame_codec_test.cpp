// The frame checksum, the mask tables and the sealing and envelope layers, including the
// truncated and hostile datagrams a receiver must survive. Buffers handed to the codec are
// exact-size vectors, so AddressSanitizer reports any read past the received bytes.
#include "net/frame_codec.h"

#include "tests/unit/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns a copy of a with b appended; used to pad the register listing with zero bytes.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fill is deterministic, with arithmetic wrapped modulo 256 by the cast. With seed 0x5A, byte
// 0 is 0x5A, byte 1 is 0x5A + 29 = 0x77, and byte 8 is (90 + 232 + 1) mod 256 = 0x43.
Bytes Patterned(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 29 + (i >> 3));
    return bytes;
}

// A plain command frame: kind 1, an open checksum and a body that is not all zeros.
Bytes PlainCommandFrame(size_t length) {
    Bytes frame = Patterned(length, 0x5A);
    if (length > 0)
        frame[0] = 1;
    // Zeroes whichever of bytes 2 to 5 exist; sealing later writes the checksum into them.
    for (size_t i = 2; i < 6 && i < length; ++i)
        frame[i] = 0;
    return frame;
}

// The register request before sealing, and the same frame sealed and wrapped with two pad
// bytes AB CD, worked out independently of this code.
const Bytes RegisterPlain = Cat(Listing("01 01 cc cc cc cc, 00 00 00 00, 00 00 00 00, 01 00 00 00, "
                                        "01, 00, 01 00, 0B, 01 00"),
                                Bytes(18, 0));
const Bytes RegisterSealed =
    Hex("01 01 a9 84 aa 3d b9 26 5b 81 be 16 cd 1f db 83 6e 68 dc b3 f9 "
        "f1 df e3 42 86 d3 d2 d4 0b db df 21 7c dc ef b7 e5 d5 be 0d 92 d2");
// This is RegisterSealed behind a seven-byte envelope, as UnwrapsTheServersDatagram checks.
const Bytes RegisterDatagram =
    Hex("0a ac 6b 1f 0c 45 77 50 08 30 9d 6e 50 be a9 af eb ce 23 68 7c 32 20 fb 0c 42 81 71 2a "
        "d1 47 fa 5a aa cc 3d de 3b 57 f8 ae 4b c4 fb 53 dc 03 71 23 ac");

// PrepareFraming fills OuterMask and InnerMask. Tests that read those tables, seal or wrap use
// this fixture. Tests of FrameCrc32, byte order, CheckDataFrame and ScrambleBytes with their own
// tables run without it.
class Framing : public ::testing::Test {
  protected:
    void SetUp() override { PrepareFraming(); }
};

} // namespace

// Empty input gives 0xFFFFFFFE, the same checksum that CheckDataFrame expects in a five-byte data
// frame with no body.
TEST(FrameCrc32, GivesTheKnownValues) {
    struct Case {
        std::string text;
        uint32_t crc;
    } cases[] = {
        {"", 0xFFFFFFFEu},
        {"abc", 0xCB19D40Au},
        {"123456789", 0x2370D29Au},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(FrameCrc32(bytes.data(), bytes.size()), c.crc) << '"' << c.text << '"';
    }
}

// The loop proves InnerMask is OuterMask reversed byte for byte over all MASK_BYTES, so the spot
// checks on one table also fix the other.
TEST_F(Framing, MaskTablesHoldTheCrcTableLittleEndianAndItsReverse) {
    // table[1] = 0x77073096, table[128] = 0xEDB88320, table[255] = 0x2D02EF8D.
    EXPECT_EQ(Bytes(OuterMask, OuterMask + 8), Hex("00 00 00 00 96 30 07 77"));
    EXPECT_EQ(Bytes(OuterMask + 512, OuterMask + 516), Hex("20 83 b8 ed"));
    EXPECT_EQ(Bytes(OuterMask + 1020, OuterMask + 1024), Hex("8d ef 02 2d"));
    EXPECT_EQ(Bytes(InnerMask, InnerMask + 4), Hex("2d 02 ef 8d"));
    EXPECT_EQ(Bytes(InnerMask + 1016, InnerMask + 1024), Hex("77 07 30 96 00 00 00 00"));
    for (size_t k = 0; k < MASK_BYTES; ++k)
        ASSERT_EQ(InnerMask[k], OuterMask[MASK_BYTES - 1 - k]) << "index " << k;
}

// Writing at offsets 1 and 5 shows the helpers need no alignment and leave neighbouring bytes
// untouched. The high bytes show reads are unsigned, with no sign extension.
TEST(ByteOrder, FieldsAreLittleEndianAtAnyOffset) {
    uint8_t buffer[8] = {};
    WriteU32(buffer + 1, 0x11223344u);
    WriteU16(buffer + 5, 0xA1B2);
    EXPECT_EQ(Bytes(buffer, buffer + 8), Hex("00 44 33 22 11 b2 a1 00"));
    EXPECT_EQ(ReadU32(buffer + 1), 0x11223344u);
    EXPECT_EQ(ReadU16(buffer + 5), 0xA1B2);
    const uint8_t high[4] = {0xFF, 0xFE, 0xFD, 0xFC};
    EXPECT_EQ(ReadU32(high), 0xFCFDFEFFu);
    EXPECT_EQ(ReadU16(high), 0xFEFF);
}

// The runs start as zeros, so each scrambled byte equals the table byte used, and the two tables
// together give back the index. The index is (key + position) mod 1024. For example, key 0x12345 =
// 74565 and 74565 - 72 * 1024 = 837. Key 0xFFFFFFFF starts at 1023 and wraps to 0.
TEST(ScrambleBytes, IndexesTheTableByKeyPlusPositionWrappingAt1024) {
    // Two tables that together name the index used for each byte: low 8 bits and high bits.
    uint8_t low[MASK_BYTES];
    uint8_t high[MASK_BYTES];
    for (size_t i = 0; i < MASK_BYTES; ++i) {
        low[i] = static_cast<uint8_t>(i & 0xFF);
        high[i] = static_cast<uint8_t>(i >> 8);
    }
    struct Case {
        uint32_t key;
        std::vector<unsigned> indexes;
    } cases[] = {
        {0, {0, 1, 2}},           {1022, {1022, 1023, 0}},    {0xFFFFFFFFu, {1023, 0, 1}},
        {0xFFFFFC00u, {0, 1, 2}}, {0x12345, {837, 838, 839}},
    };
    for (const Case& c : cases) {
        Bytes lowRun(c.indexes.size(), 0), highRun(c.indexes.size(), 0);
        ScrambleBytes(lowRun.data(), lowRun.size(), low, c.key);
        ScrambleBytes(highRun.data(), highRun.size(), high, c.key);
        for (size_t k = 0; k < c.indexes.size(); ++k)
            EXPECT_EQ(static_cast<unsigned>(lowRun[k] | (highRun[k] << 8)), c.indexes[k])
                << "key " << std::hex << c.key << " byte " << k;
    }
}

// XOR with the same table positions is its own inverse. The first pass must change the data, and
// 2100 bytes pass the table end twice.
TEST_F(Framing, ScramblingTwiceRestoresTheBytes) {
    const Bytes original = Patterned(2100, 3); // longer than the table, so indexes repeat
    for (uint32_t key : {0u, 700u, 0xFFFFFFFFu}) {
        Bytes data = original;
        ScrambleBytes(data.data(), data.size(), OuterMask, key);
        EXPECT_NE(data, original);
        ScrambleBytes(data.data(), data.size(), OuterMask, key);
        EXPECT_EQ(data, original) << key;
    }
}

// Sealing keeps bytes 0 and 1, stores FrameCrc32 of the plain body (bytes 6 on) at bytes 2 to 5,
// and XORs each body byte with InnerMask at (checksum + body position) mod MASK_BYTES. A six-byte
// frame has an empty body and only gains the checksum.
TEST_F(Framing, SealingKeepsTheHeadStoresThePlainChecksumAndScramblesTheRest) {
    for (size_t length : {6, 7, 43, 104, 1480}) {
        const Bytes plain = PlainCommandFrame(length);
        Bytes frame = plain;
        SealCommandFrame(frame.data(), frame.size());
        EXPECT_EQ(frame[0], plain[0]);
        EXPECT_EQ(frame[1], plain[1]);
        const uint32_t checksum = FrameCrc32(plain.data() + 6, length - 6);
        EXPECT_EQ(ReadU32(frame.data() + 2), checksum) << length;
        for (size_t i = 6; i < length; ++i)
            ASSERT_EQ(frame[i], plain[i] ^ InnerMask[(checksum + (i - 6)) % MASK_BYTES])
                << "length " << length << " offset " << i;
    }
}

// The sealed frame must match bytes computed apart from this code. Opening must then give back the
// plain body, while bytes 2 to 5 are not compared here.
TEST_F(Framing, SealedRegisterFrameMatchesTheServersBytes) {
    Bytes frame = RegisterPlain;
    SealCommandFrame(frame.data(), frame.size());
    EXPECT_EQ(frame, RegisterSealed);
    ASSERT_TRUE(OpenCommandFrame(frame.data(), frame.size()));
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()),
              Bytes(RegisterPlain.begin() + 6, RegisterPlain.end()));
}

// After opening, bytes 2 to 5 still hold the checksum of the plain body rather than the zeros the
// plain frame had.
TEST_F(Framing, OpeningRestoresASealedFrame) {
    for (size_t length : {6, 7, 43, 104, 1480}) {
        const Bytes plain = PlainCommandFrame(length);
        Bytes frame = plain;
        SealCommandFrame(frame.data(), frame.size());
        ASSERT_TRUE(OpenCommandFrame(frame.data(), frame.size())) << length;
        EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()), Bytes(plain.begin() + 6, plain.end()));
        EXPECT_EQ(ReadU32(frame.data() + 2), FrameCrc32(plain.data() + 6, length - 6));
    }
}

// The checksum covers every body byte. A failed open must leave the buffer byte for byte as
// received, not half descrambled.
TEST_F(Framing, AnyChangedByteFromOffsetSixFailsAndLeavesTheFrameAsReceived) {
    Bytes sealed = PlainCommandFrame(104);
    SealCommandFrame(sealed.data(), sealed.size());
    for (size_t i = 6; i < sealed.size(); ++i) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes frame = sealed;
            frame[i] ^= flip;
            const Bytes received = frame;
            EXPECT_FALSE(OpenCommandFrame(frame.data(), frame.size())) << "offset " << i;
            ASSERT_EQ(frame, received) << "offset " << i;
        }
    }
}

TEST_F(Framing, FramesShorterThanSixBytesDoNotOpen) {
    for (size_t length = 0; length < 6; ++length) {
        // An all-0xFF prefix would carry the empty body's checksum if the length were ignored.
        Bytes frame(length, 0xFF);
        EXPECT_FALSE(OpenCommandFrame(frame.data(), frame.size())) << length;
        EXPECT_EQ(frame, Bytes(length, 0xFF));
    }
}

// The envelope is five bytes plus zero to seven pad bytes, so each datagram is 5 to 12 bytes
// longer than its frame; the 43-byte register frame becomes 48 to 55 bytes. Wrapping is repeated,
// up to 10000 times, until all eight pad counts have been seen.
TEST_F(Framing, WrappedFramesUnwrapForEveryPadCount) {
    struct Case {
        size_t frameLength;
        size_t shortest;
        size_t longest;
    } cases[] = {
        {43, 48, 55},    // register
        {33, 38, 45},    // query
        {104, 109, 116}, // login
        {6, 11, 18},
    };
    for (const Case& c : cases) {
        Bytes sealed = PlainCommandFrame(c.frameLength);
        SealCommandFrame(sealed.data(), sealed.size());
        std::set<size_t> padCounts;
        for (int attempt = 0; attempt < 10000 && padCounts.size() < 8; ++attempt) {
            // The 0xEE fill exposes any stray write before the envelope's start or after the
            // frame. The frame sits FRAME_HEADROOM bytes in, and WrapDatagram writes its header
            // into that headroom just before it.
            Bytes buffer(SEND_BUFFER_BYTES, 0xEE);
            uint8_t* frame = buffer.data() + FRAME_HEADROOM;
            std::copy(sealed.begin(), sealed.end(), frame);
            const size_t header = WrapDatagram(frame, c.frameLength);
            ASSERT_GE(header, ENVELOPE_MIN_BYTES);
            ASSERT_LE(header, ENVELOPE_MIN_BYTES + 7);
            padCounts.insert(header - ENVELOPE_MIN_BYTES);
            const size_t start = FRAME_HEADROOM - header;
            ASSERT_GE(header + c.frameLength, c.shortest);
            ASSERT_LE(header + c.frameLength, c.longest);
            // Nothing outside the datagram was written.
            ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + start), Bytes(start, 0xEE));
            ASSERT_EQ(Bytes(frame + c.frameLength, buffer.data() + buffer.size()),
                      Bytes(buffer.size() - FRAME_HEADROOM - c.frameLength, 0xEE));

            Bytes datagram(buffer.begin() + start, buffer.begin() + start + header + c.frameLength);
            // The key is read before unwrapping. After unwrapping, byte 4 holds the pad count in
            // clear, and the key equals the checksum of everything from byte 4 on as it was before
            // scrambling.
            const uint32_t key = ReadU32(datagram.data());
            size_t offset = 0;
            ASSERT_TRUE(UnwrapDatagram(datagram.data(), datagram.size(), &offset));
            EXPECT_EQ(offset, header);
            EXPECT_EQ(datagram[4], header - ENVELOPE_MIN_BYTES);
            EXPECT_EQ(key, FrameCrc32(datagram.data() + 4, datagram.size() - 4));
            ASSERT_EQ(Bytes(datagram.begin() + offset, datagram.end()), sealed);
        }
        EXPECT_EQ(padCounts.size(), 8u) << "frame of " << c.frameLength << " bytes";
    }
}

// This replays the codec's use of rand(). For pad count n, it finds a seed whose first rand() % 8
// is n, then records the next n draws' low bytes as the pads and the draw after them. Wrapping
// from that seed must use exactly 1 + n draws and write those pads.
TEST_F(Framing, PaddingTakesOneRandomNumberForTheCountAndOnePerByte) {
    for (int n = 0; n < 8; ++n) {
        unsigned seed = 1;
        for (;; ++seed) {
            std::srand(seed);
            if (std::rand() % 8 == n)
                break;
            // Bounds the seed search, so a generator that never yields n fails instead of looping
            // forever.
            ASSERT_LT(seed, 100000u);
        }
        Bytes pads;
        for (int i = 0; i < n; ++i)
            pads.push_back(static_cast<uint8_t>(std::rand() & 0xFF));
        const int following = std::rand();

        std::srand(seed);
        Bytes buffer(SEND_BUFFER_BYTES, 0);
        uint8_t* frame = buffer.data() + FRAME_HEADROOM;
        std::copy(RegisterSealed.begin(), RegisterSealed.end(), frame);
        const size_t header = WrapDatagram(frame, RegisterSealed.size());
        EXPECT_EQ(std::rand(), following) << "pad count " << n;
        ASSERT_EQ(header, static_cast<size_t>(n) + 5);

        Bytes datagram(frame - header, frame + RegisterSealed.size());
        size_t offset = 0;
        ASSERT_TRUE(UnwrapDatagram(datagram.data(), datagram.size(), &offset));
        EXPECT_EQ(Bytes(datagram.begin() + 5, datagram.begin() + offset), pads)
            << "pad count " << n;
    }
}

TEST_F(Framing, UnwrapsTheServersDatagram) {
    Bytes datagram = RegisterDatagram;
    size_t offset = 0;
    ASSERT_TRUE(UnwrapDatagram(datagram.data(), datagram.size(), &offset));
    // Offset 7 is the five fixed envelope bytes plus two pad bytes.
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + 7), Hex("0a ac 6b 1f 02 ab cd"));
    Bytes frame(datagram.begin() + 7, datagram.end());
    EXPECT_EQ(frame, RegisterSealed);
    ASSERT_TRUE(OpenCommandFrame(frame.data(), frame.size()));
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()),
              Bytes(RegisterPlain.begin() + 6, RegisterPlain.end()));
}

// Under five bytes the datagram is refused and left untouched, and five or six bytes are refused
// too. From seven bytes on, unwrapping succeeds, and only the frame's own checksum rejects the
// truncated lengths, so only the full datagram opens.
TEST_F(Framing, TruncatedDatagramsAreRefusedOrYieldAFrameThatDoesNotOpen) {
    // The pad count byte survives truncation (scrambling is positional), so the frame offset
    // stays 7 whenever the datagram reaches it.
    for (size_t length = 0; length <= RegisterDatagram.size(); ++length) {
        const Bytes received(RegisterDatagram.begin(), RegisterDatagram.begin() + length);
        Bytes datagram = received;
        size_t offset = 12345;
        const bool unwrapped = UnwrapDatagram(datagram.data(), datagram.size(), &offset);
        if (length < 5) {
            EXPECT_FALSE(unwrapped) << length;
            EXPECT_EQ(datagram, received) << "bytes changed at length " << length;
            continue;
        }
        if (length < 7) {
            EXPECT_FALSE(unwrapped) << length;
            continue;
        }
        ASSERT_TRUE(unwrapped) << length;
        ASSERT_EQ(offset, 7u);
        Bytes frame(datagram.begin() + offset, datagram.end());
        EXPECT_EQ(OpenCommandFrame(frame.data(), frame.size()), length == RegisterDatagram.size())
            << length;
    }
}

// Each envelope is built by hand: the key is the checksum of bytes 4 on, and those bytes are then
// scrambled with OuterMask from that key. A count fits when 5 + count <= length; for length 12,
// count 7 is accepted and count 8 is refused. Refused or not, the buffer ends up descrambled and
// equal to plain.
TEST_F(Framing, PadCountsOutsideTheDatagramAreRefused) {
    // Every value of the count byte, forced into envelopes of several lengths: the count is a
    // signed byte, so 0x80..0xFF are -128..-1.
    for (size_t length : {5, 6, 12, 13, 131, 132, 133, 300}) {
        for (int count = -128; count <= 127; ++count) {
            Bytes plain = Patterned(length, static_cast<uint8_t>(count));
            plain[4] = static_cast<uint8_t>(count);
            const uint32_t key = FrameCrc32(plain.data() + 4, length - 4);
            WriteU32(plain.data(), key);
            Bytes datagram = plain;
            ScrambleBytes(datagram.data() + 4, length - 4, OuterMask, key);

            size_t offset = 12345;
            const bool unwrapped = UnwrapDatagram(datagram.data(), datagram.size(), &offset);
            const bool inside = count >= 0 && 5 + static_cast<size_t>(count) <= length;
            ASSERT_EQ(unwrapped, inside) << "length " << length << " count " << count;
            if (inside)
                EXPECT_EQ(offset, 5 + static_cast<size_t>(count));
            EXPECT_EQ(datagram, plain) << "length " << length << " count " << count;
        }
    }
}

// A data frame has a kind byte at 0 and a checksum at 1 to 4 over bytes 5 on. Flipping any byte
// from offset 1 on fails the check, but the kind byte can change freely.
TEST(CheckDataFrame, ComparesTheChecksumAtOneWithBytesFiveOn) {
    Bytes frame = Patterned(60, 0x21);
    frame[0] = 0x02;
    WriteU32(frame.data() + 1, FrameCrc32(frame.data() + 5, frame.size() - 5));
    EXPECT_TRUE(CheckDataFrame(frame.data(), frame.size()));

    Bytes otherKind = frame;
    otherKind[0] = 0x77; // the kind byte is not covered
    EXPECT_TRUE(CheckDataFrame(otherKind.data(), otherKind.size()));
    for (size_t i = 1; i < frame.size(); ++i) {
        Bytes changed = frame;
        changed[i] ^= 0x10;
        EXPECT_FALSE(CheckDataFrame(changed.data(), changed.size())) << "offset " << i;
    }

    Bytes headOnly = Hex("02 fe ff ff ff"); // checksum of no bytes
    EXPECT_TRUE(CheckDataFrame(headOnly.data(), headOnly.size()));
    // Each prefix shorter than the five-byte head is refused, even though the full head alone is a
    // valid frame.
    for (size_t length = 0; length < 5; ++length) {
        const Bytes tooShort(headOnly.begin(), headOnly.begin() + length);
        EXPECT_FALSE(CheckDataFrame(tooShort.data(), tooShort.size())) << length;
    }
}
