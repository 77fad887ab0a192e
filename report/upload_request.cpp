// Builds the report upload request byte for byte.
#include "report/upload_request.h"

// The last colon splits host from port, and port is set to 80 before any check, so it holds 80
// after a false return for an empty host: "example:8080" gives 8080, while ":80" and "host:" give
// false.
bool ParseHostPort(const std::string& text, HostPort* result) {
    const size_t colon = text.rfind(':');
    result->host = text.substr(0, colon);
    result->port = 80;
    if (result->host.empty())
        return false;
    if (colon == std::string::npos)
        return true;
    const std::string digits = text.substr(colon + 1);
    // At most five digits keeps std::stoul far from overflow; 65536 to 99999 are turned away
    // below.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long port = std::stoul(digits);
    if (port == 0 || port > 65535)
        return false;
    result->port = static_cast<uint16_t>(port);
    return true;
}

std::string BuildUploadRequest(const std::string& hostHeader, const uint8_t* report,
                               size_t reportBytes) {
    const std::string boundary = UPLOAD_BOUNDARY;
    // Counts only the body after the empty head line; UPLOAD_FIXED_BODY_BYTES has to match the
    // text added around the report below, so any change to that text changes it too.
    const size_t contentLength = reportBytes + UPLOAD_FIXED_BODY_BYTES;
    std::string request;
    request += std::string("POST ") + UPLOAD_PATH + " HTTP/1.1\r\n";
    request += "Host: " + hostHeader + "\r\n";
    request += "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:12.0) Gecko/20100101 Firefox/12.0\r\n";
    request += "Accept: */*\r\n";
    request += "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    request += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    request += "\r\n";
    request += "--" + boundary + "\r\n";
    request += "Content-Type: application/octet-stream\r\nContent-Disposition: form-data; ";
    request += "name=\"file\"; filename=\"netcheck3.log\"\r\n\r\n";
    request.append(reinterpret_cast<const char*>(report), reportBytes);
    request += "\r\n--" + boundary + "--\r\n";
    return request;
}
