// The report upload for any report bytes and any report server setting. The setting either
// parses to a non-empty host and a port from 1 to 65535 or is refused; the request's
// Content-Length always equals the length of the body that follows the head, and the body
// carries the report bytes unchanged between the part head and the closing boundary.
#include <cstdint>
#include <string>

#include "report/upload_request.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void CheckHostPort(const std::string& setting) {
    HostPort parsed;
    if (!ParseHostPort(setting, &parsed))
        return;
    FUZZ_CHECK(!parsed.host.empty() && parsed.port >= 1);
    FUZZ_CHECK(setting.compare(0, parsed.host.size(), parsed.host) == 0);
    if (setting == parsed.host) {
        FUZZ_CHECK(parsed.port == 80);
        return;
    }
    const std::string digits = setting.substr(parsed.host.size() + 1);
    FUZZ_CHECK(setting[parsed.host.size()] == ':' && !digits.empty() && digits.size() <= 5 &&
               digits.find_first_not_of("0123456789") == std::string::npos);
    FUZZ_CHECK(std::stoul(digits) == parsed.port);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string host = input.substr(0, split);
    const std::string report = split == std::string::npos ? "" : input.substr(split + 1);
    CheckHostPort(host);
    // The Host header is the setting as it stands; a setting with a line end is not a host.
    if (host.find_first_of("\r\n") != std::string::npos)
        return 0;

    const std::string request =
        BuildUploadRequest(host, reinterpret_cast<const uint8_t*>(report.data()), report.size());
    const size_t headEnd = request.find("\r\n\r\n");
    FUZZ_CHECK(headEnd != std::string::npos);
    const std::string head = request.substr(0, headEnd + 2);
    const std::string body = request.substr(headEnd + 4);
    const std::string lengthField = "\r\nContent-Length: ";
    const size_t lengthAt = head.find(lengthField);
    FUZZ_CHECK(lengthAt != std::string::npos);
    const size_t valueAt = lengthAt + lengthField.size();
    const std::string value = head.substr(valueAt, head.find("\r\n", valueAt) - valueAt);
    FUZZ_CHECK(value == std::to_string(body.size()));
    FUZZ_CHECK(head.find("\r\nHost: " + host + "\r\n") != std::string::npos);

    const std::string closing = std::string("\r\n--") + UPLOAD_BOUNDARY + "--\r\n";
    const size_t partHeadEnd = body.find("\r\n\r\n");
    FUZZ_CHECK(partHeadEnd != std::string::npos);
    FUZZ_CHECK(body.size() == report.size() + UPLOAD_FIXED_BODY_BYTES);
    FUZZ_CHECK(body.compare(partHeadEnd + 4, report.size(), report) == 0);
    FUZZ_CHECK(body.compare(body.size() - closing.size(), closing.size(), closing) == 0);
    return 0;
}
