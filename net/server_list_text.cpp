// Splitting the server list text into entries, and an entry into address and port.
#include "net/server_list_text.h"

namespace {

void NoteUnused(UnusedLines& unused, size_t number) {
    if (unused.numbers.size() < SERVER_UNUSED_LINES_LISTED)
        unused.numbers.push_back(number);
    else
        ++unused.unlisted;
}

void AddLine(ServerListLines& lines, const std::string& line, size_t number, bool* inUserPart) {
    if (line.size() > SERVER_LINE_MAX_BYTES) {
        NoteUnused(*inUserPart ? lines.unusedUser : lines.unusedCenter, number);
        return;
    }
    if (line == "---") {
        *inUserPart = true;
        return;
    }
    std::vector<std::string>& entries = *inUserPart ? lines.user : lines.center;
    if (entries.size() < SERVER_ENTRIES_MAX)
        entries.push_back(line);
    else
        ++(*inUserPart ? lines.droppedUser : lines.droppedCenter);
}

// A line of the text after its end: never an entry.
void AddLineAfterEnd(ServerListLines& lines, const std::string& line, size_t number,
                     bool* inUserPart) {
    if (line == "---") {
        *inUserPart = true;
        return;
    }
    if (line.find_first_not_of('\0') == std::string::npos)
        return; // padding
    NoteUnused(*inUserPart ? lines.unusedUser : lines.unusedCenter, number);
}

// The C library's decimal conversion: leading blanks, an optional sign, digits up to the
// first non-digit. Only the low 16 bits are kept, so wrapping arithmetic gives them exactly.
uint16_t DecimalLow16(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    return static_cast<uint16_t>(negative ? 0u - value : value);
}

} // namespace

ServerListLines SplitServerList(const uint8_t* text, size_t size) {
    ServerListLines lines = {};
    bool inUserPart = false;
    bool ended = false; // a zero byte came: the text ended there
    size_t lineStart = 0;
    size_t number = 0;
    for (size_t cursor = 0; cursor < size; ++cursor) {
        const uint8_t byte = text[cursor];
        ended = ended || byte == 0;
        if (byte != '\r' && byte != '\n')
            continue;
        const std::string line(text + lineStart, text + cursor);
        (ended ? AddLineAfterEnd : AddLine)(lines, line, ++number, &inUserPart);
        if (byte == '\r' && cursor + 1 < size && text[cursor + 1] == '\n')
            ++cursor;
        lineStart = cursor + 1;
    }
    if (lineStart < size)
        AddLineAfterEnd(lines, std::string(text + lineStart, text + size), ++number, &inUserPart);
    return lines;
}

ServerEntryParts SplitServerEntry(const std::u16string& entry) {
    const std::u16string kept = entry.substr(0, SERVER_ENTRY_MAX_CHARS);
    const size_t colon = kept.find(u':');
    if (colon == std::u16string::npos)
        return {kept, 80};
    return {kept.substr(0, colon), DecimalLow16(kept.substr(colon + 1))};
}
