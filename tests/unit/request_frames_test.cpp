// The request frames byte for byte as the servers expect them, and the reply fields read from
// frames of every length: replies come from the network, so a short one must be refused
// without a read past its end (the frames are exact-size vectors, watched by AddressSanitizer).
#include "net/request_frames.h"

#include "net/frame_codec.h"

#include "tests/unit/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Joins listings and zero runs into one expected frame, in order.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Zeros(size_t count) {
    return Bytes(count, 0);
}

// An opened reply frame: the common header, the command number and a body of `length` bytes
// in all, with a result at 22 and an announced user server at 39 and 43.
Bytes Reply(int command, uint8_t result, size_t length) {
    // The frame starts out all zero, so any byte not set below reads as zero.
    Bytes frame(length, 0);
    // This is the 20-byte common header. Its "cc" checksum places are zero here, as in an opened
    // frame.
    const Bytes head = Listing("01 01 cc cc cc cc 00 00 00 00 00 00 00 00 01 00 00 00 01 00");
    std::copy(head.begin(), head.end(), frame.begin());
    // The command number takes two bytes at offset 20, so every reply built here is at least 22
    // bytes long.
    WriteU16(frame.data() + 20, static_cast<uint16_t>(command));
    // A reply of exactly 22 bytes carries only the header and the command, with no result byte.
    if (length > 22)
        frame[22] = result;
    // The six bytes from offset 39 need at least 45 bytes: four address octets at 39 to 42 and the
    // port at 43 and 44.
    if (length >= 45) {
        // The port is stored low byte first: 40 1f reads as 0x1F40, which is 8000.
        const Bytes user = Hex("c0 a8 01 0a 40 1f"); // 192.168.1.10, port 8000
        std::copy(user.begin(), user.end(), frame.begin() + 39);
    }
    return frame;
}

} // namespace

// Each expected frame is written as listed bytes, with its checksum places at zero, plus runs of
// zeros. BuildRequestFrame must return that length and write exactly those bytes.
TEST(RequestFrames, HoldExactlyTheListedPlainBytes) {
    struct Case {
        int command;
        Bytes plain;
    } cases[] = {
        {CMD_REGISTER,
         Cat({Listing("01 01 cc cc cc cc, 00 00 00 00, 00 00 00 00, 01 00 00 00, 01, 00, "
                      "01 00, 0B, 01 00"),
              Zeros(18)})},
        {CMD_QUERY,
         Listing("01 01 cc cc cc cc, 00 00 00 00, 00 00 00 00, 01 00 00 00, 01, 00, 48 00, "
                 "0B, 01 00 00 00, E8 03 00 00, 00 00")},
        {CMD_LOGIN,
         Cat({Listing("01 01 cc cc cc cc, B8 22 00 00, 00 00 00 00, 01 00 00 00, 01, 00, "
                      "4C 00"),
              Zeros(15), Hex("64 00 00 00, 00, 01 00 00 01, 00 00 00 00, 78 70 32 70"),
              Zeros(50)})},
    };
    for (const Case& c : cases) {
        // A dirty buffer of exactly the frame's size: every byte must be written, none beyond.
        Bytes frame(c.plain.size(), 0xAA);
        // The return value is compared with the listing's length, so a frame built shorter or
        // longer fails here as well as in the byte comparison.
        EXPECT_EQ(BuildRequestFrame(c.command, frame.data()), c.plain.size()) << c.command;
        EXPECT_EQ(frame, c.plain) << c.command;
    }
    // These sizes agree with the listings. For example, register is 25 listed bytes plus 18 zeros,
    // which makes 43.
    EXPECT_EQ(REGISTER_FRAME_BYTES, 43u);
    EXPECT_EQ(QUERY_FRAME_BYTES, 33u);
    EXPECT_EQ(LOGIN_FRAME_BYTES, 104u);
}

// Reply numbers, unknown numbers, negative values and a value wider than 16 bits all build
// nothing: they return 0 and leave the buffer unchanged.
TEST(RequestFrames, OtherCommandsBuildNothing) {
    for (int command : std::initializer_list<int>{0, CMD_REGISTER_REPLY, CMD_QUERY_REPLY,
                                                  CMD_LOGIN_REPLY, 5, -1, 0x10001}) {
        // The buffer has the largest frame's size, so any write at all would show up in the
        // comparison below.
        Bytes frame(LOGIN_FRAME_BYTES, 0xAA);
        EXPECT_EQ(BuildRequestFrame(command, frame.data()), 0u) << command;
        EXPECT_EQ(frame, Bytes(LOGIN_FRAME_BYTES, 0xAA)) << command;
    }
}

// PrepareFraming runs before any sealing. Each frame is built FRAME_HEADROOM bytes into the send
// buffer, which leaves room for WrapDatagram to put its header just in front of the frame.
TEST(RequestFrames, SurviveSealingWrappingUnwrappingAndOpening) {
    PrepareFraming();
    for (int command : {CMD_REGISTER, CMD_QUERY, CMD_LOGIN}) {
        Bytes buffer(SEND_BUFFER_BYTES, 0);
        uint8_t* frame = buffer.data() + FRAME_HEADROOM;
        const size_t length = BuildRequestFrame(command, frame);
        const Bytes plain(frame, frame + length);
        SealCommandFrame(frame, length);
        // WrapDatagram returns the size of the header it wrote before the frame, so the datagram
        // starts at frame minus that size.
        const size_t header = WrapDatagram(frame, length);

        Bytes datagram(frame - header, frame + length);
        size_t offset = 0;
        // UnwrapDatagram reports in offset where the command frame begins inside the datagram.
        ASSERT_TRUE(UnwrapDatagram(datagram.data(), datagram.size(), &offset)) << command;
        Bytes received(datagram.begin() + offset, datagram.end());
        ASSERT_TRUE(OpenCommandFrame(received.data(), received.size())) << command;
        // The first six bytes hold the checksum places that sealing fills in, so only the bytes
        // after them must come back unchanged.
        EXPECT_EQ(Bytes(received.begin() + 6, received.end()),
                  Bytes(plain.begin() + 6, plain.end()));
        EXPECT_EQ(ReadU16(received.data() + 20), command);
    }
}

// A result of -1 means the reader left the result unread. Address and port are checked only for
// cases that list an address.
TEST(ReplyFields, ReadWhatEachReplySays) {
    struct Case {
        const char* name;
        Bytes frame;
        int command;
        int result;
        Bytes address; // the four octets as they lie in memory; empty when not read
        uint16_t port;
    } cases[] = {
        {"register reply", Reply(CMD_REGISTER_REPLY, 1, 22), 2, -1, {}, 0},
        {"query reply, success", Reply(CMD_QUERY_REPLY, 1, 45), 73, 1, Hex("c0 a8 01 0a"), 8000},
        {"query reply, longer frame", Reply(CMD_QUERY_REPLY, 1, 200), 73, 1, Hex("c0 a8 01 0a"),
         8000},
        {"query reply, failure", Reply(CMD_QUERY_REPLY, 0, 23), 73, 0, {}, 0},
        {"query reply, other result", Reply(CMD_QUERY_REPLY, 0xC8, 60), 73, 200, {}, 0},
        {"login reply, success", Reply(CMD_LOGIN_REPLY, 1, 23), 77, 1, {}, 0},
        {"login reply, failure", Reply(CMD_LOGIN_REPLY, 0, 23), 77, 0, {}, 0},
        {"unknown command", Reply(5, 1, 22), 5, -1, {}, 0},
        // 0x0149 would pass for 73 if only the low byte were read.
        {"two-byte command number", Reply(0x0149, 1, 45), 0x0149, -1, {}, 0},
    };
    for (const Case& c : cases) {
        ReplyFields fields{};
        ASSERT_TRUE(ReadReplyFields(c.frame.data(), c.frame.size(), &fields)) << c.name;
        EXPECT_EQ(fields.command, c.command) << c.name;
        EXPECT_EQ(fields.result, c.result) << c.name;
        if (!c.address.empty()) {
            Bytes inMemory(4);
            // The address field is copied out raw and compared with the octets in wire order, so
            // no byte order is assumed for the field.
            std::memcpy(inMemory.data(), &fields.userAddress, 4);
            EXPECT_EQ(inMemory, c.address) << c.name;
            EXPECT_EQ(fields.userPort, c.port) << c.name;
        }
    }
}

// Each reply is built 64 bytes long, then cut to every length from 0 to 64. Reading must succeed
// exactly from the needed length on: 22 for the header and command, 23 where a result is read, and
// 45 for a successful query reply with its user server.
TEST(ReplyFields, FramesTooShortForTheirCommandAreRefused) {
    struct Case {
        const char* name;
        int command;
        uint8_t result;
        size_t needed;
    } cases[] = {
        {"register reply", CMD_REGISTER_REPLY, 1, 22},
        {"query reply, failure", CMD_QUERY_REPLY, 0, 23},
        {"query reply, success", CMD_QUERY_REPLY, 1, 45},
        {"login reply", CMD_LOGIN_REPLY, 1, 23},
        {"unknown command", 5, 1, 22},
    };
    for (const Case& c : cases) {
        const Bytes full = Reply(c.command, c.result, 64);
        for (size_t length = 0; length <= full.size(); ++length) {
            // Each cut is copied into a vector of exactly that size, so any read past the frame's
            // end falls outside the vector.
            const Bytes frame(full.begin(), full.begin() + length);
            ReplyFields fields{};
            EXPECT_EQ(ReadReplyFields(frame.data(), frame.size(), &fields), length >= c.needed)
                << c.name << ", " << length << " bytes";
        }
    }
}

// A request's own reply gives ANSWERS. Any other reply number gives OTHER. A request number or an
// unknown number gives UNKNOWN.
TEST(ReplyMatch, AReplyAnswersOnlyItsOwnRequest) {
    struct Case {
        int request;
        int reply;
        ReplyMatch match;
    };
    const Case cases[] = {
        {CMD_REGISTER, CMD_REGISTER_REPLY, ReplyMatch::ANSWERS},
        {CMD_QUERY, CMD_QUERY_REPLY, ReplyMatch::ANSWERS},
        {CMD_LOGIN, CMD_LOGIN_REPLY, ReplyMatch::ANSWERS},
        {CMD_QUERY, CMD_REGISTER_REPLY, ReplyMatch::OTHER}, // a register reply to a query
        {CMD_REGISTER, CMD_QUERY_REPLY, ReplyMatch::OTHER},
        {CMD_LOGIN, CMD_QUERY_REPLY, ReplyMatch::OTHER},
        {CMD_REGISTER, CMD_LOGIN_REPLY, ReplyMatch::OTHER},
        {CMD_REGISTER, CMD_QUERY, ReplyMatch::UNKNOWN}, // a request echoed back
        {CMD_LOGIN, 5, ReplyMatch::UNKNOWN},
        {CMD_QUERY, 0, ReplyMatch::UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " answered by " << c.reply);
        EXPECT_EQ(MatchReply(c.request, c.reply), c.match);
    }
}

// The frame holds a four-byte value at offset 30 and a two-byte value at offset 34. Reading
// succeeds only for frames of at least 36 bytes.
TEST(DataFrameFields, ReadKidLengthAndPayloadOnlyFromFramesOf36BytesOrMore) {
    Bytes full(48, 0);
    full[0] = 2;
    WriteU32(full.data() + 30, 0x89ABCDEFu);
    WriteU16(full.data() + 34, 0x1234);
    for (size_t length = 0; length <= full.size(); ++length) {
        const Bytes frame(full.begin(), full.begin() + length);
        DataFrameFields fields{};
        const bool read = ReadDataFrameFields(frame.data(), frame.size(), &fields);
        ASSERT_EQ(read, length >= 36) << length;
        if (!read)
            continue;
        EXPECT_EQ(fields.kid, 0x89ABCDEFu);
        EXPECT_EQ(fields.length, 0x1234);
        // The payload is the count of bytes after the first 36: a 48-byte frame gives 12.
        EXPECT_EQ(fields.payload, length - 36);
    }
}
