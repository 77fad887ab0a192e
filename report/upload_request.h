// The report upload request: an HTTP/1.1 multipart POST whose only part is the report.
// Platform-free, so the exact bytes can be checked natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char UPLOAD_PATH[] = "/player_client_log_update";
constexpr char UPLOAD_BOUNDARY[] = "---------------------------7d82751e2bc0858";
constexpr size_t UPLOAD_FIXED_BODY_BYTES = 209; // boundary lines, part header, line breaks

struct HostPort {
    std::string host;
    uint16_t port;
};

// "host" or "host:port"; the port defaults to 80. False for an empty host or a port that is
// not a number from 1 to 65535.
bool ParseHostPort(const std::string& text, HostPort* result);

// The whole request: head, part header, the report bytes unchanged, closing boundary.
// `hostHeader` is sent as the Host header as it stands.
std::string BuildUploadRequest(const std::string& hostHeader, const uint8_t* report,
                               size_t reportBytes);
