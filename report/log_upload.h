// Sends the report to the report server.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest the name lookup, the connection and the send may take together.
constexpr unsigned long UPLOAD_SEND_BOUND_MS = 15000;
// The longest the server may take to answer once the request is sent.
constexpr unsigned long UPLOAD_ANSWER_WAIT_MS = 10000;
// The longest a whole upload may take.
constexpr unsigned long UPLOAD_BOUND_MS = UPLOAD_SEND_BOUND_MS + UPLOAD_ANSWER_WAIT_MS;

// Resolves the report server, connects, sends the whole request in one send and reads the
// server's status line. True only when the server accepted the report with a 2xx status
// within UPLOAD_ANSWER_WAIT_MS of the send. Blocks: it runs on the upload's own thread and
// writes no line.
bool UploadReport(const uint8_t* report, size_t reportBytes);
