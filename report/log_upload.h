// Sends the report to the report server.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest an upload may take, from the name lookup to the last byte handed over.
constexpr unsigned long UPLOAD_BOUND_MS = 15000;

// Resolves the report server, connects, sends the whole request in one send and closes
// without reading an answer. True when every byte was handed to the connection within
// UPLOAD_BOUND_MS. Blocks: it runs on the upload's own thread and writes no line.
bool UploadReport(const uint8_t* report, size_t reportBytes);
