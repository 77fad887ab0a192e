// The announced body length of an HTTP answer.
#include "run/response_headers.h"

#include <limits>

namespace {

// Lowers only A to Z in the text, so the name must be given in lower case; true only when the
// lengths match too, so "Content-Length" matches "content-length" but "Content-Lengthx" fails.
bool SameIgnoringCase(const std::u16string& text, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i == text.size())
            return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(name[i]))
            return false;
    }
    return i == text.size();
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// A decimal number between optional blanks; none for anything else.
std::optional<uint64_t> DecimalValue(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const size_t first = i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const unsigned digit = text[i] - u'0';
        // Refuses before value * 10 + digit passes 2^64 - 1: after 1844674407370955161 a digit 5
        // still fits, giving the maximum, but a 6 returns none.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // No digits at all, as in an empty or all-blank value, gives none rather than 0.
    if (i == first)
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Anything left after the trailing blanks, as in "12 3" or "12;x", makes the value none.
    if (i != text.size())
        return std::nullopt;
    return value;
}

// A coded body (gzip, say) reaches the file decoded, and a body sent in chunks has no length
// of its own: either way Content-Length does not tell the size of the file.
bool CodedBody(const std::u16string& name, const std::u16string& value) {
    if (SameIgnoringCase(name, "transfer-encoding"))
        return true;
    if (!SameIgnoringCase(name, "content-encoding"))
        return false;
    // An empty or all-blank Content-Encoding leaves first at npos, so it does not count as coded.
    const size_t first = value.find_first_not_of(u" \t");
    const size_t last = value.find_last_not_of(u" \t");
    return first != std::u16string::npos &&
           !SameIgnoringCase(value.substr(first, last - first + 1), "identity");
}

} // namespace

std::optional<uint64_t> AnnouncedLength(const std::u16string& headers) {
    std::optional<uint64_t> length;
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find(u'\n', start);
        if (end == std::u16string::npos)
            end = headers.size();
        std::u16string line = headers.substr(start, end - start);
        // When no line feed is left, start passes the end of the text and the loop stops.
        start = end + 1;
        // One carriage return is dropped per line, so CRLF and bare LF endings both work.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        const size_t colon = line.find(u':');
        if (colon == std::u16string::npos)
            continue;
        // The name is not trimmed, so a blank before the colon stops it from matching.
        const std::u16string name = line.substr(0, colon);
        // A coding header ends the scan with none, even after a valid length has been read.
        if (CodedBody(name, line.substr(colon + 1)))
            return std::nullopt;
        if (!SameIgnoringCase(name, "content-length"))
            continue;
        const std::optional<uint64_t> value = DecimalValue(line.substr(colon + 1));
        // A repeated Content-Length with the same value is accepted; "10" followed by "12" gives
        // none.
        if (!value || (length && *length != *value))
            return std::nullopt;
        length = value;
    }
    return length;
}
