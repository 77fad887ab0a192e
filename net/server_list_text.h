// The decrypted server list: center server entries, a "---" line, user server entries.
// Platform-free; the Windows side reads and decrypts the file and converts the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t SERVER_LINE_MAX_BYTES = 255;
constexpr size_t SERVER_ENTRY_MAX_CHARS = 31;
// A real list has a few dozen entries; a longer one would keep a run sending for hours.
constexpr size_t SERVER_LIST_MAX_BYTES = 1024 * 1024;
constexpr size_t SERVER_ENTRIES_MAX = 256; // of either kind
// Unusable lines named one by one, per kind; a garbled list must not flood the log.
constexpr size_t SERVER_UNUSED_LINES_LISTED = 16;

// Lines of one kind that could not be used as entries.
struct UnusedLines {
    std::vector<size_t> numbers; // line numbers from 1, the first SERVER_UNUSED_LINES_LISTED
    size_t unlisted;             // how many more there were
};

struct ServerListLines {
    std::vector<std::string> center; // narrow text, in file order
    std::vector<std::string> user;
    size_t droppedCenter; // entries beyond the first SERVER_ENTRIES_MAX of their kind
    size_t droppedUser;
    UnusedLines unusedCenter; // lines that could not be entries, by the part they stood in
    UnusedLines unusedUser;
};

// Splits the text into lines: CR LF, a lone CR and a lone LF each end a line, and lines are
// numbered from 1 by their ends. The text ends at the first zero byte. The first "---" line
// switches from center to user entries, later ones are skipped; every other line, an empty
// one too, is an entry. Every entry beyond the first SERVER_ENTRIES_MAX of its kind is
// skipped and counted.
// A line that cannot be an entry is skipped whole and its number noted: a line longer than
// 255 bytes, and the rest of the text from the line holding the first zero byte on, text
// after the last line end included. In that rest, lines of nothing but zero bytes are padding
// and not noted, and a "---" line still moves the later lines to the user part.
ServerListLines SplitServerList(const uint8_t* text, size_t size);

struct ServerEntryParts {
    std::u16string address; // the text before the first colon, at most 31 characters in all
    uint16_t port;          // host byte order
};

// Splits "a.b.c.d[:port]": no colon gives port 80; the port is read like the C library's
// decimal conversion (blanks, sign, digits; no digits give 0) and cut to 16 bits.
ServerEntryParts SplitServerEntry(const std::u16string& entry);
