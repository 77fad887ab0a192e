// What the report server's answer to an upload says. Platform-free.
#pragma once

#include <cstddef>
#include <string>

// The longest answer read before its status is known; a status line is far shorter.
constexpr size_t UPLOAD_ANSWER_MAX_BYTES = 4096;

enum class UploadAnswer {
    Incomplete, // no final status line yet: more bytes may decide
    Accepted,   // a 2xx status
    Refused,    // any other status, or bytes that are no HTTP answer
};

// Judges the first bytes the server sent back. Interim answers (1xx, each ended by its empty
// line) are passed over; the status of the first final answer decides. The status line is
// "HTTP/" digits "." digits, a space, three digits, then the line's end or a space and a
// reason; its line ends with CR LF or LF.
UploadAnswer JudgeUploadAnswer(const std::string& received);
