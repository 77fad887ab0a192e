// The report server's answer: only a 2xx status counts as accepted.
#include "report/upload_answer.h"

#include <gtest/gtest.h>

namespace {

// Pairs a label for the failure message with the bytes received so far and the expected verdict.
struct AnswerCase {
    const char* name;
    std::string received;
    UploadAnswer expected;
};

// In these cases, acceptance needs an "HTTP/" status line with version digits, a three-digit code
// from 200 to 299, and the line's end. A 100 answer closed by its blank line is passed over and
// the next status line decides, while the "199 then 500" case is refused. The answer stays
// Incomplete while a status line or the interim answer's head is unfinished. A first line longer
// than UPLOAD_ANSWER_MAX_BYTES is refused without waiting for its end.
TEST(UploadAnswer, OnlyATwoHundredStatusIsAccepted) {
    const AnswerCase cases[] = {
        {"200 with headers", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         UploadAnswer::Accepted},
        {"204, bare LF", "HTTP/1.0 204 No Content\n", UploadAnswer::Accepted},
        {"299 without reason", "HTTP/1.1 299\r\n", UploadAnswer::Accepted},
        {"500", "HTTP/1.1 500 Internal Server Error\r\n\r\n", UploadAnswer::Refused},
        {"302 redirect", "HTTP/1.1 302 Found\r\nLocation: /\r\n\r\n", UploadAnswer::Refused},
        {"404", "HTTP/1.1 404 Not Found\r\n", UploadAnswer::Refused},
        {"199 after nothing else", "HTTP/1.1 199 x\r\n\r\nHTTP/1.1 500 no\r\n",
         UploadAnswer::Refused},
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
         UploadAnswer::Accepted},
        {"100 then 500", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\n",
         UploadAnswer::Refused},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", UploadAnswer::Refused},
        {"lower case", "http/1.1 200 OK\r\n", UploadAnswer::Refused},
        {"two-digit status", "HTTP/1.1 20 OK\r\n", UploadAnswer::Refused},
        {"four-digit status", "HTTP/1.1 2000 OK\r\n", UploadAnswer::Refused},
        {"no version digits", "HTTP/. 200 OK\r\n", UploadAnswer::Refused},
        {"empty line", "\r\n", UploadAnswer::Refused},
        {"nothing yet", "", UploadAnswer::Incomplete},
        {"status line cut", "HTTP/1.1 20", UploadAnswer::Incomplete},
        {"200 without its line end", "HTTP/1.1 200 OK", UploadAnswer::Incomplete},
        {"interim head cut", "HTTP/1.1 100 Continue\r\n", UploadAnswer::Incomplete},
        {"after the interim answer", "HTTP/1.1 100 Continue\r\n\r\n", UploadAnswer::Incomplete},
        {"endless first line", std::string(UPLOAD_ANSWER_MAX_BYTES + 1, 'H'),
         UploadAnswer::Refused},
    };
    for (const AnswerCase& c : cases)
        EXPECT_EQ(JudgeUploadAnswer(c.received), c.expected) << c.name;
}

} // namespace
