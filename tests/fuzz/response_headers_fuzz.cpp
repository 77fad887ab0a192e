// The list download's answer headers, as any text. A length is announced only by a
// Content-Length line whose value it is; repeating that line changes nothing, a differing one
// or a coded body makes the length unknown, and the case of the names does not matter.
#include <cstdint>
#include <string>

#include "run/response_headers.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::u16string Decimal(uint64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Uppered(const std::u16string& text) {
    std::u16string uppered = text;
    for (char16_t& c : uppered)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return uppered;
}

// A line end that closes the last line, which may have none or only half of one.
std::u16string Closed(const std::u16string& headers) {
    if (headers.empty() || headers.back() == u'\n')
        return headers;
    return headers + (headers.back() == u'\r' ? u"\n" : u"\r\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    const std::u16string headers = input.Text();
    const std::optional<uint64_t> length = AnnouncedLength(headers);
    FUZZ_CHECK(AnnouncedLength(Uppered(headers)) == length);
    FUZZ_CHECK(!AnnouncedLength(Closed(headers) + u"Transfer-Encoding: chunked\r\n"));
    if (!length) {
        // A line that follows can announce only its own value, or leave the length unknown.
        const std::optional<uint64_t> after =
            AnnouncedLength(Closed(headers) + u"Content-Length: 7\r\n");
        FUZZ_CHECK(!after || *after == 7);
        return 0;
    }
    FUZZ_CHECK(Uppered(headers).find(u"CONTENT-LENGTH") != std::u16string::npos);
    FUZZ_CHECK(headers.find(Decimal(*length)) != std::u16string::npos);
    const std::u16string again = Closed(headers) + u"Content-Length: " + Decimal(*length) + u"\r\n";
    FUZZ_CHECK(AnnouncedLength(again) == length);
    const uint64_t other = *length == 0 ? 1 : *length - 1;
    FUZZ_CHECK(!AnnouncedLength(Closed(headers) + u"content-length: " + Decimal(other) + u"\r\n"));
    return 0;
}
