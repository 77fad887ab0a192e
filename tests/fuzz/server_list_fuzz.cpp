// The downloaded server list: RC4-decrypted with the key, split into lines and entries. The
// lines, the count of entries dropped beyond the limit and the numbers of the lines that could
// not be entries must be exactly those of a second, plainly written splitter; every entry must
// decode to an address of at most 31 characters without a colon, taken from the entry's start. The
// decryption must be undone by the same transform.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rc4.h"
#include "net/server_list_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void NoteUnused(UnusedLines& unused, size_t number) {
    if (unused.numbers.size() < SERVER_UNUSED_LINES_LISTED)
        unused.numbers.push_back(number);
    else
        ++unused.unlisted;
}

// The line rule written differently: line ends made LF, then split on LF; a line is in the
// text until a zero byte has been seen, and a last piece without LF never is.
ServerListLines ReferenceSplit(const std::string& text) {
    std::string unified;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        unified += text[i] == '\r' ? '\n' : text[i];
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end; (end = unified.find('\n', start)) != std::string::npos; start = end + 1)
        pieces.push_back(unified.substr(start, end - start));
    const size_t terminated = pieces.size();
    if (start < unified.size())
        pieces.push_back(unified.substr(start));

    ServerListLines lines{};
    bool userPart = false;
    bool zeroSeen = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& line = pieces[i];
        zeroSeen = zeroSeen || line.find('\0') != std::string::npos;
        UnusedLines& unused = userPart ? lines.unusedUser : lines.unusedCenter;
        if (line == "---") {
            userPart = true;
        } else if (zeroSeen || i >= terminated) {
            if (line.find_first_not_of('\0') != std::string::npos)
                NoteUnused(unused, i + 1);
        } else if (line.size() > SERVER_LINE_MAX_BYTES) {
            NoteUnused(unused, i + 1);
        } else {
            std::vector<std::string>& part = userPart ? lines.user : lines.center;
            if (part.size() < SERVER_ENTRIES_MAX)
                part.push_back(line);
            else
                ++(userPart ? lines.droppedUser : lines.droppedCenter);
        }
    }
    return lines;
}

void CheckEntry(const std::string& line) {
    const std::u16string entry(line.begin(), line.end());
    const ServerEntryParts parts = SplitServerEntry(entry);
    FUZZ_CHECK(parts.address.size() <= SERVER_ENTRY_MAX_CHARS);
    FUZZ_CHECK(parts.address.find(u':') == std::u16string::npos);
    FUZZ_CHECK(entry.compare(0, parts.address.size(), parts.address) == 0);
    const bool colonKept =
        entry.substr(0, SERVER_ENTRY_MAX_CHARS).find(u':') != std::u16string::npos;
    if (!colonKept)
        FUZZ_CHECK(parts.port == 80 && parts.address == entry.substr(0, SERVER_ENTRY_MAX_CHARS));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size < 1u + data[0] % 17)
        return 0;
    const size_t keyLength = data[0] % 17;
    const std::string key(data + 1, data + 1 + keyLength);
    const std::vector<uint8_t> downloaded(data + 1 + keyLength, data + size);

    std::vector<uint8_t> text = downloaded;
    const bool decrypted = Rc4Transform(key, text.data(), text.size());
    FUZZ_CHECK(decrypted == (!key.empty() && key[0] != '\0'));
    if (!decrypted)
        FUZZ_CHECK(text == downloaded);
    std::vector<uint8_t> again = text;
    Rc4Transform(key, again.data(), again.size());
    FUZZ_CHECK(!decrypted || again == downloaded);

    const ServerListLines lines = SplitServerList(text.data(), text.size());
    const ServerListLines expected = ReferenceSplit(std::string(text.begin(), text.end()));
    FUZZ_CHECK(lines.center == expected.center && lines.user == expected.user);
    FUZZ_CHECK(lines.droppedCenter == expected.droppedCenter);
    FUZZ_CHECK(lines.droppedUser == expected.droppedUser);
    FUZZ_CHECK(lines.unusedCenter.numbers == expected.unusedCenter.numbers &&
               lines.unusedCenter.unlisted == expected.unusedCenter.unlisted);
    FUZZ_CHECK(lines.unusedUser.numbers == expected.unusedUser.numbers &&
               lines.unusedUser.unlisted == expected.unusedUser.unlisted);
    for (const auto* part : {&lines.center, &lines.user})
        for (const std::string& line : *part)
            CheckEntry(line);
    return 0;
}
