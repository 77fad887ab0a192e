// The checksum, the mask tables and the five operations that seal, wrap, unwrap, open and check
// server frames. Received datagrams are hostile input: their lengths are checked before any
// byte is read.
#include "net/frame_codec.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

uint8_t OuterMask[MASK_BYTES];
uint8_t InnerMask[MASK_BYTES];

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

// A compile-time table, so that the checksum works even before PrepareFraming has run.
constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

constexpr size_t FRAME_CHECKSUM_OFFSET = 2;
constexpr size_t FRAME_SCRAMBLED_FROM = 6;
constexpr size_t DATA_CHECKSUM_OFFSET = 1;
constexpr size_t DATA_CHECKED_FROM = 5;
constexpr size_t PAD_COUNT_OFFSET = 4;

} // namespace

void PrepareFraming() {
    // Both tables must match the servers' byte for byte: the CRC entries little-endian one
    // after another, and the inner table the same bytes in reverse order.
    for (size_t i = 0; i < CrcTable.size(); ++i)
        WriteU32(OuterMask + 4 * i, CrcTable[i]);
    for (size_t k = 0; k < MASK_BYTES; ++k)
        InnerMask[k] = OuterMask[MASK_BYTES - 1 - k];
}

uint32_t FrameCrc32(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFEu;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

void ScrambleBytes(uint8_t* bytes, size_t length, const uint8_t* table, uint32_t key) {
    // The index is formed in 32 bits so that a key near 0xFFFFFFFF wraps exactly as the
    // servers' does.
    for (size_t k = 0; k < length; ++k)
        bytes[k] ^= table[static_cast<uint32_t>(key + static_cast<uint32_t>(k)) % MASK_BYTES];
}

uint16_t ReadU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

void WriteU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void WriteU32(uint8_t* at, uint32_t value) {
    for (int b = 0; b < 4; ++b)
        at[b] = static_cast<uint8_t>(value >> (8 * b));
}

void SealCommandFrame(uint8_t* frame, size_t frameLength) {
    if (frameLength < FRAME_SCRAMBLED_FROM)
        return;
    uint8_t* body = frame + FRAME_SCRAMBLED_FROM;
    const size_t bodyLength = frameLength - FRAME_SCRAMBLED_FROM;
    const uint32_t checksum = FrameCrc32(body, bodyLength);
    ScrambleBytes(body, bodyLength, InnerMask, checksum);
    WriteU32(frame + FRAME_CHECKSUM_OFFSET, checksum);
}

size_t WrapDatagram(uint8_t* frame, size_t frameLength) {
    const size_t padCount = static_cast<size_t>(std::rand() % 8);
    uint8_t* run = frame - padCount - 1; // the pad count byte, start of the scrambled run
    run[0] = static_cast<uint8_t>(padCount);
    for (size_t i = 1; i <= padCount; ++i)
        run[i] = static_cast<uint8_t>(std::rand() & 0xFF);
    const size_t runLength = 1 + padCount + frameLength;
    const uint32_t key = FrameCrc32(run, runLength);
    WriteU32(run - PAD_COUNT_OFFSET, key);
    ScrambleBytes(run, runLength, OuterMask, key);
    return padCount + ENVELOPE_MIN_BYTES;
}

bool UnwrapDatagram(uint8_t* datagram, size_t length, size_t* frameOffset) {
    if (length < ENVELOPE_MIN_BYTES)
        return false;
    ScrambleBytes(datagram + PAD_COUNT_OFFSET, length - PAD_COUNT_OFFSET, OuterMask,
                  ReadU32(datagram));
    // The servers treat the count as a signed byte; a negative one would put the frame inside
    // the envelope header, so it is refused along with one pointing past the end.
    const uint8_t countByte = datagram[PAD_COUNT_OFFSET];
    const int padCount = countByte < 0x80 ? countByte : countByte - 0x100;
    if (padCount < 0)
        return false;
    const size_t offset = ENVELOPE_MIN_BYTES + static_cast<size_t>(padCount);
    if (offset > length)
        return false;
    *frameOffset = offset;
    return true;
}

bool OpenCommandFrame(uint8_t* frame, size_t frameLength) {
    if (frameLength < FRAME_SCRAMBLED_FROM)
        return false;
    // Work on a copy: a frame whose checksum does not match must stay as it was received.
    std::vector<uint8_t> body(frame + FRAME_SCRAMBLED_FROM, frame + frameLength);
    const uint32_t key = ReadU32(frame + FRAME_CHECKSUM_OFFSET);
    ScrambleBytes(body.data(), body.size(), InnerMask, key);
    if (FrameCrc32(body.data(), body.size()) != key)
        return false;
    if (!body.empty())
        std::memcpy(frame + FRAME_SCRAMBLED_FROM, body.data(), body.size());
    return true;
}

bool CheckDataFrame(const uint8_t* frame, size_t frameLength) {
    if (frameLength < DATA_CHECKED_FROM)
        return false;
    return FrameCrc32(frame + DATA_CHECKED_FROM, frameLength - DATA_CHECKED_FROM) ==
           ReadU32(frame + DATA_CHECKSUM_OFFSET);
}
