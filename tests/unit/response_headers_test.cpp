// The body length announced by the headers of the server list download's answer.
#include "run/response_headers.h"

#include <gtest/gtest.h>

TEST(AnnouncedLength, ReadsContentLengthOrLeavesTheLengthUnknown) {
    struct Case {
        std::u16string headers;
        std::optional<uint64_t> length;
    };
    const Case cases[] = {
        {u"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 9\r\n"
         u"Connection: close\r\n\r\n",
         9},
        {u"HTTP/1.1 200 OK\r\ncontent-LENGTH:\t1048576 \r\n", 1048576},
        {u"HTTP/1.1 200 OK\nContent-Length: 0\n", 0},          // bare line feeds
        {u"Content-Length: 18446744073709551615", UINT64_MAX}, // the last line, no line end
        {u"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::nullopt}, // none: unknown
        {u"", std::nullopt},
        {u"Content-Length: 18446744073709551616\r\n", std::nullopt}, // does not fit
        {u"Content-Length: 12abc\r\n", std::nullopt},
        {u"Content-Length: -1\r\n", std::nullopt},
        {u"Content-Length:\r\n", std::nullopt},
        {u"Content-Length: 5\r\nContent-Length: 5\r\n", 5},
        {u"Content-Length: 5\r\nContent-Length: 6\r\n", std::nullopt}, // differing values
        {u"X-Content-Length: 5\r\nContent-Lengths: 6\r\n", std::nullopt},
        // The file holds the decoded body, whose length the header does not give.
        {u"Content-Encoding: gzip\r\nContent-Length: 40\r\n", std::nullopt},
        {u"Content-Length: 40\r\ncontent-encoding: Deflate\r\n", std::nullopt},
        {u"Content-Length: 40\r\nTransfer-Encoding: chunked\r\n", std::nullopt},
        {u"Content-Encoding:  Identity \r\nContent-Length: 40\r\n", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.headers.begin(), c.headers.end()));
        EXPECT_EQ(AnnouncedLength(c.headers), c.length);
    }
}
