// A server reply whose checksums are valid: the input is the plain frame, which is sealed (a
// command frame) or given its data checksum (any other kind) and wrapped as a server would,
// then taken through the same steps as a received datagram. Random bytes almost never pass a
// checksum, so this is the way into the reply fields. Every step must accept, the opened frame
// must equal the plain one, and the fields read must be the bytes at their offsets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/frame_codec.h"
#include "net/request_frames.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr size_t HEADROOM = 12; // checksum, pad count and up to 7 pad bytes

void CheckReplyFields(const std::vector<uint8_t>& plain, const uint8_t* frame) {
    ReplyFields fields;
    const bool read = ReadReplyFields(frame, plain.size(), &fields);
    if (plain.size() < COMMAND_HEADER_BYTES) {
        FUZZ_CHECK(!read);
        return;
    }
    const int command = ReadU16(&plain[20]);
    const bool hasResult = command == CMD_QUERY_REPLY || command == CMD_LOGIN_REPLY;
    const bool announces = command == CMD_QUERY_REPLY && plain.size() > 22 && plain[22] == 1;
    const size_t needed = announces ? 45 : hasResult ? 23 : 22;
    FUZZ_CHECK(read == (plain.size() >= needed));
    if (!read)
        return;
    FUZZ_CHECK(fields.command == command);
    FUZZ_CHECK(fields.result == (hasResult ? plain[22] : -1));
    if (announces) {
        uint32_t address;
        std::memcpy(&address, &plain[39], 4);
        FUZZ_CHECK(fields.userAddress == address && fields.userPort == ReadU16(&plain[43]));
    }
}

void CheckDataFrameFields(const std::vector<uint8_t>& plain, const uint8_t* frame) {
    FUZZ_CHECK(CheckDataFrame(frame, plain.size()) == (plain.size() >= 5));
    DataFrameFields fields;
    const bool read = ReadDataFrameFields(frame, plain.size(), &fields);
    FUZZ_CHECK(read == (plain.size() >= DATA_FRAME_HEADER_BYTES));
    if (read)
        FUZZ_CHECK(fields.kid == ReadU32(&plain[30]) && fields.length == ReadU16(&plain[34]) &&
                   fields.payload == plain.size() - DATA_FRAME_HEADER_BYTES);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareFraming();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size - 1 > RECEIVE_BUFFER_BYTES - HEADROOM)
        return 0;
    std::srand(data[0]); // the pad count and padding, reproducibly
    std::vector<uint8_t> plain(data + 1, data + size);
    const bool commandFrame = plain[0] == 1;
    if (commandFrame) {
        if (plain.size() >= 6)
            WriteU32(&plain[2], FrameCrc32(&plain[6], plain.size() - 6));
    } else if (plain.size() >= 5) {
        WriteU32(&plain[1], FrameCrc32(&plain[5], plain.size() - 5));
    }

    std::vector<uint8_t> buffer(HEADROOM + plain.size());
    std::memcpy(&buffer[HEADROOM], plain.data(), plain.size());
    if (commandFrame)
        SealCommandFrame(&buffer[HEADROOM], plain.size());
    const size_t header = WrapDatagram(&buffer[HEADROOM], plain.size());
    FUZZ_CHECK(header >= ENVELOPE_MIN_BYTES && header <= HEADROOM);
    std::vector<uint8_t> datagram(buffer.begin() + (HEADROOM - header), buffer.end());

    size_t frameOffset = 0;
    FUZZ_CHECK(UnwrapDatagram(datagram.data(), datagram.size(), &frameOffset));
    FUZZ_CHECK(frameOffset == header);
    uint8_t* frame = datagram.data() + frameOffset;
    if (!commandFrame) {
        FUZZ_CHECK(std::memcmp(frame, plain.data(), plain.size()) == 0);
        CheckDataFrameFields(plain, frame);
        return 0;
    }
    FUZZ_CHECK(OpenCommandFrame(frame, plain.size()) == (plain.size() >= 6));
    FUZZ_CHECK(std::memcmp(frame, plain.data(), plain.size()) == 0);
    CheckReplyFields(plain, frame);
    return 0;
}
