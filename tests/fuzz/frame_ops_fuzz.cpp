// Frame opening and the data-frame checks on any bytes. A command frame that does not open
// must stay exactly as received; one that opens must seal back to the received bytes. A data
// frame passes its check only when its checksum covers it: one flipped bit fails it. The
// request frames built for any command number must seal and open to themselves.
#include <cstdint>
#include <vector>

#include "net/frame_codec.h"
#include "net/request_frames.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckOpening(const std::vector<uint8_t>& received) {
    std::vector<uint8_t> frame = received;
    if (!OpenCommandFrame(frame.data(), frame.size())) {
        FUZZ_CHECK(frame == received);
        return;
    }
    FUZZ_CHECK(frame.size() >= 6);
    SealCommandFrame(frame.data(), frame.size());
    FUZZ_CHECK(frame == received);
    ReplyFields fields;
    ReadReplyFields(frame.data(), frame.size(), &fields);
}

void CheckDataChecksum(const std::vector<uint8_t>& received, uint8_t flipAt) {
    if (received.size() < 5) {
        FUZZ_CHECK(!CheckDataFrame(received.data(), received.size()));
        return;
    }
    std::vector<uint8_t> frame = received;
    WriteU32(&frame[1], FrameCrc32(&frame[5], frame.size() - 5));
    FUZZ_CHECK(CheckDataFrame(frame.data(), frame.size()));
    FUZZ_CHECK(CheckDataFrame(received.data(), received.size()) == (frame == received));
    if (frame.size() > 5) {
        frame[5 + flipAt % (frame.size() - 5)] ^= static_cast<uint8_t>(1u << (flipAt % 8));
        FUZZ_CHECK(!CheckDataFrame(frame.data(), frame.size()));
    }
    DataFrameFields fields;
    FUZZ_CHECK(ReadDataFrameFields(received.data(), received.size(), &fields) ==
               (received.size() >= DATA_FRAME_HEADER_BYTES));
}

void CheckRequestFrame(int command) {
    uint8_t built[LOGIN_FRAME_BYTES];
    const size_t length = BuildRequestFrame(command, built);
    const bool request = command == CMD_REGISTER || command == CMD_QUERY || command == CMD_LOGIN;
    FUZZ_CHECK(request == (length != 0));
    if (!request)
        return;
    std::vector<uint8_t> plain(built, built + length);
    std::vector<uint8_t> frame = plain;
    SealCommandFrame(frame.data(), frame.size());
    FUZZ_CHECK(OpenCommandFrame(frame.data(), frame.size()));
    FUZZ_CHECK(std::equal(frame.begin() + 6, frame.end(), plain.begin() + 6));
    FUZZ_CHECK(ReadU16(&frame[20]) == command);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareFraming();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::vector<uint8_t> received(data + 1, data + size);
    CheckOpening(received);
    CheckDataChecksum(received, data[0]);
    CheckRequestFrame(size >= 3 ? static_cast<int8_t>(data[1]) * 256 + data[2] : data[0]);
    return 0;
}
