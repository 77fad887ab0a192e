// The report upload request, byte for byte, and the report server setting.
#include "report/upload_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Headers up to the point where Content-Length goes in; the Host line carries the text given to
// BuildUploadRequest, so the test below must pass that same host and port.
const std::string HEAD_BEFORE_LENGTH =
    "POST /player_client_log_update HTTP/1.1\r\n"
    "Host: log.example:8080\r\n"
    "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:12.0) Gecko/20100101 Firefox/12.0\r\n"
    "Accept: */*\r\n"
    "Content-Type: multipart/form-data; boundary=---------------------------7d82751e2bc0858\r\n";

// The part's opening delimiter is the Content-Type boundary with two more leading dashes, as
// multipart framing requires; the part's headers end in a blank line, and the report's bytes
// follow it directly.
const std::string PART_HEAD = "-----------------------------7d82751e2bc0858\r\n"
                              "Content-Type: application/octet-stream\r\n"
                              "Content-Disposition: form-data; name=\"file\"; "
                              "filename=\"netcheck3.log\"\r\n"
                              "\r\n";

// The CRLF ends the report's bytes; the delimiter with two trailing dashes marks the last part.
const std::string PART_END = "\r\n-----------------------------7d82751e2bc0858--\r\n";

} // namespace

// 209 is the constant the next test adds to the report size for Content-Length, so a change to
// either fixed string shows up here first.
TEST(UploadRequest, FixedBodyPartsAre209Bytes) {
    EXPECT_EQ(PART_HEAD.size() + PART_END.size(), 209u);
}

TEST(UploadRequest, ReportsOfZeroAndThousandBytesAreFramedExactly) {
    // A size of 0 shows the framing alone gives a Content-Length of 209; at 1000 bytes, i * 31
    // wraps past 255 (i = 9 gives 279, stored as 23) and is 0 at i = 0, so the body holds bytes of
    // every kind, and the std::string built from the vector keeps them.
    for (size_t size : {size_t{0}, size_t{1000}}) {
        std::vector<uint8_t> report(size);
        for (size_t i = 0; i < size; ++i)
            report[i] = static_cast<uint8_t>(i * 31);
        const std::string expected =
            HEAD_BEFORE_LENGTH + "Content-Length: " + std::to_string(size + 209) + "\r\n\r\n" +
            PART_HEAD + std::string(report.begin(), report.end()) + PART_END;
        EXPECT_EQ(BuildUploadRequest("log.example:8080", report.data(), size), expected) << size;
    }
}

TEST(UploadRequest, ReportServerSettingIsHostWithAnOptionalPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"log.orvane.com", true, "log.orvane.com", 80},
        {"127.0.0.2:8080", true, "127.0.0.2", 8080},
        {"host:65535", true, "host", 65535},
        {"host:0", false, "host", 80},
        {"host:65536", false, "host", 80},
        {"host:", false, "host", 80},
        {"host:8o", false, "host", 80},
        {":80", false, "", 80},
        {"", false, "", 80},
    };
    // Without a port the port is 80; ports 1 to 65535 are accepted, and an empty or non-numeric
    // port, an empty host or empty text fail.
    for (const Case& c : cases) {
        HostPort parsed;
        EXPECT_EQ(ParseHostPort(c.text, &parsed), c.ok) << c.text;
        // On failure nothing of parsed is compared, so the host and port columns of the failing
        // rows are never checked.
        if (c.ok) {
            EXPECT_EQ(parsed.host, c.host) << c.text;
            EXPECT_EQ(parsed.port, c.port) << c.text;
        }
    }
}
