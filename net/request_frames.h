// The request frames sent to the center and user servers, and the fields read from replies.
// Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>

enum ServerCommand : int {
    CMD_REGISTER = 1,
    CMD_REGISTER_REPLY = 2,
    CMD_QUERY = 72,
    CMD_QUERY_REPLY = 73,
    CMD_LOGIN = 76,
    CMD_LOGIN_REPLY = 77,
};

constexpr size_t REGISTER_FRAME_BYTES = 43;
constexpr size_t QUERY_FRAME_BYTES = 33;
constexpr size_t LOGIN_FRAME_BYTES = 104;

// Writes the plain (unsealed) request frame for the command into `frame`, which must hold
// the frame's length, and returns that length (0 for a command that is not a request).
size_t BuildRequestFrame(int command, uint8_t* frame);

// What a reply command frame (already opened) says.
struct ReplyFields {
    int command;          // u16 at offset 20
    int result;           // u8 at offset 22 (query and login replies); -1 when not present
    uint32_t userAddress; // query reply with result 1: announced user server, network order
    uint16_t userPort;    // its port, host order
};

// What a reply command means for the request it came to.
enum class ReplyMatch {
    ANSWERS, // the reply command of the request: 2 for 1, 73 for 72, 77 for 76
    OTHER,   // a reply command of another request: dropped as if it never came
    UNKNOWN, // no reply command at all
};
ReplyMatch MatchReply(int requestCommand, int replyCommand);

// Reads a reply frame. False when the frame is too short for its command number or for the
// fields that command needs (the frame is then dropped).
bool ReadReplyFields(const uint8_t* frame, size_t frameLength, ReplyFields* fields);

// The fields of a data frame that are logged.
struct DataFrameFields {
    uint32_t kid;    // u32 at offset 30
    uint16_t length; // u16 at offset 34
    size_t payload;  // frame length - 36
};

// False for a data frame shorter than 36 bytes.
bool ReadDataFrameFields(const uint8_t* frame, size_t frameLength, DataFrameFields* fields);
