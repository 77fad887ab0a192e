// The three request frames as the servers expect them, and the few reply fields the exchange
// reads. Replies come from the network, so every field is read only after its length check.
#include "net/request_frames.h"

#include <cstring>

#include "net/frame_codec.h"

namespace {

constexpr uint32_t LOGIN_HEADER_TAG = 8888;
constexpr uint8_t CENTER_BODY_TAG = 11;

// Offsets into the opened command frame; COMMAND_OFFSET is shared with the request header written
// below.
constexpr size_t COMMAND_OFFSET = 20;
constexpr size_t RESULT_OFFSET = 22;
constexpr size_t USER_ADDRESS_OFFSET = 39;
constexpr size_t USER_PORT_OFFSET = 43;
// A length must reach past the last byte read: the result byte at 22 needs 23 bytes, and the
// port's two bytes at 43 and 44 need 45.
constexpr size_t RESULT_BYTES = RESULT_OFFSET + 1;
constexpr size_t ANNOUNCED_USER_BYTES = USER_PORT_OFFSET + 2;

constexpr size_t KID_OFFSET = 30;
constexpr size_t LENGTH_OFFSET = 34;

// Fills bytes 0 to 21 of every request; bytes 2 to 5 and any others not written stay as the
// caller's memset left them.
void WriteCommonHeader(uint8_t* frame, uint32_t headerTag, int command) {
    frame[0] = 1; // command frame
    frame[1] = 1;
    WriteU32(frame + 6, headerTag);
    WriteU32(frame + 10, 0);
    WriteU32(frame + 14, 1);
    frame[18] = 1;
    frame[19] = 0;
    WriteU16(frame + COMMAND_OFFSET, static_cast<uint16_t>(command));
}

} // namespace

// Each case zeroes exactly its own frame length first, so every byte it does not write is sent as
// zero.
size_t BuildRequestFrame(int command, uint8_t* frame) {
    switch (command) {
    case CMD_REGISTER:
        std::memset(frame, 0, REGISTER_FRAME_BYTES);
        WriteCommonHeader(frame, 0, command);
        frame[22] = CENTER_BODY_TAG;
        WriteU16(frame + 23, 1);
        return REGISTER_FRAME_BYTES;
    case CMD_QUERY:
        std::memset(frame, 0, QUERY_FRAME_BYTES);
        WriteCommonHeader(frame, 0, command);
        frame[22] = CENTER_BODY_TAG;
        WriteU32(frame + 23, 1);
        WriteU32(frame + 27, 1000);
        return QUERY_FRAME_BYTES;
    case CMD_LOGIN:
        std::memset(frame, 0, LOGIN_FRAME_BYTES);
        WriteCommonHeader(frame, LOGIN_HEADER_TAG, command);
        WriteU32(frame + 37, 100);
        WriteU32(frame + 42, 0x01000001);
        // Only the four characters are copied, with no terminator; the byte after them is zero
        // from the memset.
        std::memcpy(frame + 50, "xp2p", 4);
        return LOGIN_FRAME_BYTES;
    default: return 0;
    }
}

bool ReadReplyFields(const uint8_t* frame, size_t frameLength, ReplyFields* fields) {
    if (frameLength < COMMAND_HEADER_BYTES)
        return false;
    // The result starts at -1, so a register reply or an unknown command reports no result, and
    // address and port stay 0.
    ReplyFields read{ReadU16(frame + COMMAND_OFFSET), -1, 0, 0};
    switch (read.command) {
    case CMD_REGISTER_REPLY: break;
    case CMD_QUERY_REPLY:
        if (frameLength < RESULT_BYTES)
            return false;
        read.result = frame[RESULT_OFFSET];
        // Only result 1 carries the announced user server, so a query reply with any other result
        // needs just 23 bytes.
        if (read.result == 1) {
            if (frameLength < ANNOUNCED_USER_BYTES)
                return false;
            // The address stays in network order: its bytes are copied, not decoded.
            std::memcpy(&read.userAddress, frame + USER_ADDRESS_OFFSET, sizeof read.userAddress);
            read.userPort = ReadU16(frame + USER_PORT_OFFSET);
        }
        break;
    case CMD_LOGIN_REPLY:
        if (frameLength < RESULT_BYTES)
            return false;
        read.result = frame[RESULT_OFFSET];
        break;
    default: break; // an unknown command is still reported, so the caller can log it
    }
    *fields = read;
    return true;
}

bool ReadDataFrameFields(const uint8_t* frame, size_t frameLength, DataFrameFields* fields) {
    if (frameLength < DATA_FRAME_HEADER_BYTES)
        return false;
    fields->kid = ReadU32(frame + KID_OFFSET);
    fields->length = ReadU16(frame + LENGTH_OFFSET);
    // Cannot wrap below zero: the length check above guarantees frameLength is at least the
    // header.
    fields->payload = frameLength - DATA_FRAME_HEADER_BYTES;
    return true;
}

ReplyMatch MatchReply(int requestCommand, int replyCommand) {
    switch (replyCommand) {
    case CMD_REGISTER_REPLY:
    case CMD_QUERY_REPLY:
    case CMD_LOGIN_REPLY:
        // Relies on each reply command being its request's plus one: 73 answers request 72, but 73
        // arriving for request 1 is OTHER.
        return replyCommand == requestCommand + 1 ? ReplyMatch::ANSWERS : ReplyMatch::OTHER;
    default: return ReplyMatch::UNKNOWN;
    }
}
