// The two layers of every server datagram: the command frame (scrambled with InnerMask keyed
// by its own checksum) and the envelope around it (random padding, scrambled with OuterMask
// keyed by the envelope checksum). Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MASK_BYTES = 1024;
constexpr size_t SEND_BUFFER_BYTES = 1500;
constexpr size_t FRAME_HEADROOM = 20; // frames are built this far into the send buffer
constexpr size_t RECEIVE_BUFFER_BYTES = 1480;
constexpr size_t ENVELOPE_MIN_BYTES = 5;    // checksum and pad count
constexpr size_t COMMAND_HEADER_BYTES = 22; // up to and including the command number
constexpr size_t DATA_FRAME_HEADER_BYTES = 36;

// Built once by PrepareFraming, read-only afterwards.
extern uint8_t OuterMask[MASK_BYTES];
extern uint8_t InnerMask[MASK_BYTES];

// Fills the mask tables from the CRC-32 table. The random generator that pads datagrams is
// seeded by the thread that sends them: the run-time keeps one per thread.
void PrepareFraming();

// CRC-32 with the reflected table of 0xEDB88320, initial value 0xFFFFFFFE, no final XOR.
uint32_t FrameCrc32(const uint8_t* bytes, size_t length);

// XORs byte k of the run with table[(key + k) mod 1024]; scrambles and unscrambles.
void ScrambleBytes(uint8_t* bytes, size_t length, const uint8_t* table, uint32_t key);

uint16_t ReadU16(const uint8_t* at);
uint32_t ReadU32(const uint8_t* at);
void WriteU16(uint8_t* at, uint16_t value);
void WriteU32(uint8_t* at, uint32_t value);

// Checksums bytes 6 to the end of a filled command frame, scrambles them with InnerMask keyed
// by the checksum and stores it at offset 2. frameLength must be at least 6.
void SealCommandFrame(uint8_t* frame, size_t frameLength);

// Writes the envelope in the headroom before a sealed frame (pad count n = rand() % 8, n
// random pad bytes, the envelope checksum) and scrambles it. Returns 5 + n: the datagram
// starts that many bytes before the frame. The frame needs at least 12 bytes of headroom.
size_t WrapDatagram(uint8_t* frame, size_t frameLength);

// Unscrambles bytes 4 to the end in place and finds the frame. False, with nothing read
// outside the datagram, when the datagram is shorter than 5 bytes or its pad count puts the
// frame before byte 5 or beyond the datagram's end. *frameOffset may equal length (an empty
// frame).
bool UnwrapDatagram(uint8_t* datagram, size_t length, size_t* frameOffset);

// Unscrambles a copy of bytes 6 to the end with InnerMask keyed by the checksum at offset 2;
// when the copy's checksum matches, copies it back and returns true. Otherwise, or when the
// frame is shorter than 6 bytes, the frame is left unchanged and false returned.
bool OpenCommandFrame(uint8_t* frame, size_t frameLength);

// True when the checksum at offset 1 matches bytes 5 to the end. False for a frame shorter
// than 5 bytes.
bool CheckDataFrame(const uint8_t* frame, size_t frameLength);
