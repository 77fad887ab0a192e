// Any datagram a server (or anyone else) sends: the envelope is unwrapped in place. Checks that
// nothing outside the datagram is touched, that the header stays as received, that unwrapping
// is undone by scrambling again, and exactly which pad counts are accepted.
#include <cstdint>
#include <vector>

#include "net/frame_codec.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareFraming();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of exactly the datagram's size, so that any read past it is caught.
    const std::vector<uint8_t> received(data, data + size);
    std::vector<uint8_t> datagram = received;
    const size_t untouched = 0x5EED;
    size_t frameOffset = untouched;
    const bool accepted = UnwrapDatagram(datagram.data(), datagram.size(), &frameOffset);

    if (size < ENVELOPE_MIN_BYTES) {
        FUZZ_CHECK(!accepted && frameOffset == untouched);
        return 0;
    }
    FUZZ_CHECK(std::equal(datagram.begin(), datagram.begin() + 4, received.begin()));
    std::vector<uint8_t> again = datagram;
    ScrambleBytes(again.data() + 4, again.size() - 4, OuterMask, ReadU32(received.data()));
    FUZZ_CHECK(again == received);

    const uint8_t padCount = datagram[4];
    const bool fits = padCount < 0x80 && ENVELOPE_MIN_BYTES + padCount <= size;
    FUZZ_CHECK(accepted == fits);
    FUZZ_CHECK(frameOffset == (accepted ? ENVELOPE_MIN_BYTES + padCount : untouched));
    return 0;
}
