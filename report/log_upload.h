// Sends the report to the report server.
#pragma once

#include <cstddef>
#include <cstdint>

// Connects to the report server, sends the whole request in one send and closes without
// reading an answer. True when every byte was handed to the connection; then the success
// line is logged.
bool UploadReport(const uint8_t* report, size_t reportBytes);
