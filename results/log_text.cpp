// Time stamps, address masking, the report line store and the report layout.
#include "results/log_text.h"

#include <algorithm>
#include <cstdio>

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The last line end of a format: CR LF, or a lone LF or CR; empty when it ends otherwise.
std::u16string LineEndOf(const std::u16string& format) {
    // CR LF is tested before the lone characters, so "a\r\n" gives CR LF rather than LF alone.
    if (format.size() >= 2 && format.compare(format.size() - 2, 2, u"\r\n") == 0)
        return u"\r\n";
    if (!format.empty() && (format.back() == u'\n' || format.back() == u'\r'))
        return format.substr(format.size() - 1);
    return {};
}

std::u16string Widen(const char* ascii) {
    std::u16string text;
    for (; *ascii; ++ascii)
        text += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
    return text;
}

// Appends UTF-16LE bytes while they fit; the report layout is little-endian on every host.
struct ByteSink {
    uint8_t* buffer;
    size_t capacity;
    size_t length;

    // Each unit is written whole, low byte first, or not at all. Once a unit does not fit, the
    // rest of this text and every later Put write nothing, since each unit needs two bytes.
    void Put(const std::u16string& text) {
        for (char16_t unit : text) {
            if (length + 2 > capacity)
                return;
            buffer[length++] = static_cast<uint8_t>(unit & 0xFF);
            buffer[length++] = static_cast<uint8_t>(unit >> 8);
        }
    }
};

} // namespace

std::u16string FormatLogStamp(const LogTime& time) {
    char text[64];
    // year - 2000 gives two digits for the years 2000 to 2099. Other years widen the field or add
    // a minus sign.
    std::snprintf(text, sizeof text, "[%02d-%02d-%02d %02d:%02d:%02d] ", time.year - 2000,
                  time.month, time.day, time.hour, time.minute, time.second);
    return Widen(text);
}

std::u16string CutLogLine(const std::u16string& text, const std::u16string& format) {
    const std::u16string lineEnd = LineEndOf(format);
    // The room is the buffer less its terminator and the line end. With CR LF that is at most 8189
    // text units, which with the 2 end units makes 8191.
    size_t kept = std::min(text.size(), LOG_LINE_CHARS - 1 - lineEnd.size());
    // This applies only when the text was cut: a high surrogate left last has lost its low half,
    // so it is dropped too.
    if (kept > 0 && kept < text.size() && IsHighSurrogate(text[kept - 1]))
        --kept;
    return text.substr(0, kept) + lineEnd;
}

std::u16string MaskFirstAddress(const std::u16string& line) {
    size_t first = line.find(u'.');
    if (first == std::u16string::npos)
        return {};
    size_t second = line.find(u'.', first + 1);
    if (second == std::u16string::npos)
        return {};
    size_t third = line.find(u'.', second + 1);
    if (third == std::u16string::npos)
        return {};
    return line.substr(0, first) + u".xxx.xxx" + line.substr(third);
}

std::u16string EscapeControlChars(const std::u16string& text) {
    static const char16_t HEX[] = u"0123456789ABCDEF";
    std::u16string shown;
    shown.reserve(text.size());
    for (const char16_t c : text) {
        // C0, DEL and C1 become \xNN. Their high nibble is at most 9, so two hex digits suffice: a
        // tab gives \x09. The two separators differ only in their last digit.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += {u'\\', u'x', HEX[c >> 4], HEX[c & 0xF]};
        else if (c == 0x2028 || c == 0x2029)
            shown += {u'\\', u'u', u'2', u'0', u'2', HEX[c & 0xF]};
        else
            shown += c;
    }
    return shown;
}

void StoreReportLine(ReportLineMap& lines, uint64_t& reportBytes, const std::u16string& line,
                     int row) {
    // emplace leaves an existing entry alone, so a repeated line keeps its first row, while its
    // bytes are still counted again.
    lines.emplace(line, row);
    reportBytes += 2 * static_cast<uint64_t>(line.size());
}

std::vector<std::u16string> LinesOfRow(const ReportLineMap& lines, int row) {
    std::vector<std::u16string> found;
    for (const auto& [line, lineRow] : lines)
        if (lineRow == row)
            found.push_back(line);
    return found;
}

// The stored lines, and room for the longest feedback the fields hold.
size_t ReportBufferSize(uint64_t reportBytes) {
    // std::size of a literal counts its terminator, so the sum is 4 + 31 + 12 + 500 + 3 = 550
    // units, or 1100 bytes, which is above the 1024 floor.
    constexpr size_t FEEDBACK_BYTES =
        2 * (std::size(u"QQ:") + QQ_TEXT_CHARS + std::size(u"\r\nFeedback:") + PROBLEM_TEXT_CHARS +
             std::size(u"\r\n"));
    return static_cast<size_t>(static_cast<uint32_t>(reportBytes)) +
           std::max<size_t>(1024, FEEDBACK_BYTES);
}

size_t AssembleReport(const ReportLineMap& lines, const std::u16string& qq,
                      const std::u16string& problem, uint8_t* buffer, size_t capacity) {
    ByteSink sink{buffer, capacity, 0};
    for (const auto& entry : lines)
        sink.Put(entry.first);
    sink.Put(u"QQ:");
    sink.Put(qq.substr(0, QQ_TEXT_CHARS));
    sink.Put(u"\r\nFeedback:");
    sink.Put(problem.substr(0, PROBLEM_TEXT_CHARS));
    sink.Put(u"\r\n");
    return sink.length;
}
