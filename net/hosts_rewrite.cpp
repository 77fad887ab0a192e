// The hosts file rewrite of the center server repair.
#include "net/hosts_rewrite.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR LF pair counts as one break. Example: "a\r\n\nb" gives "a", "", "b", and a final
        // break adds no empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameHostName(const std::string& a, const std::string& b) {
    // An empty name never matches, so an empty center host removes nothing.
    if (a.size() != b.size() || a.empty())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Token {
    // Kept words are copied from gapStart so that they keep their original spacing.
    size_t gapStart; // where the blanks before the token begin
    size_t start;
    size_t end;
};

// The address and host names of a line: its blank-separated words before any "#".
std::vector<Token> Words(const std::string& line) {
    std::vector<Token> words;
    // With no "#", find gives npos, and the minimum makes the limit the whole line.
    const size_t limit = std::min(line.find('#'), line.size());
    size_t i = 0;
    while (i < limit) {
        const size_t gapStart = i;
        while (i < limit && IsBlank(line[i]))
            ++i;
        // Blanks at the end of the line close the scan without adding a word.
        if (i == limit)
            break;
        const size_t start = i;
        while (i < limit && !IsBlank(line[i]))
            ++i;
        words.push_back({gapStart, start, i});
    }
    return words;
}

// The line without the center host names, "" when no name is left, or the line unchanged
// when it names neither host.
std::string WithoutCenterNames(const std::string& line, const std::string& centerHost,
                               const std::string& secondCenterHost) {
    const std::vector<Token> words = Words(line);
    // An empty line also returns unchanged here and is dropped later by RewriteHosts.
    if (words.size() < 2)
        return line; // no host name on it
    // The kept text starts with any leading blanks and the address.
    std::string kept = line.substr(0, words[0].end);
    bool named = false;
    size_t names = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string word = line.substr(words[i].start, words[i].end - words[i].start);
        if (SameHostName(word, centerHost) || SameHostName(word, secondCenterHost)) {
            named = true;
            continue;
        }
        kept += line.substr(words[i].gapStart, words[i].end - words[i].gapStart);
        ++names;
    }
    if (!named)
        return line;
    // The line is dropped, together with its comment.
    if (names == 0)
        return "";
    return kept + line.substr(words.back().end);
}

} // namespace

std::string RewriteHosts(const std::string& oldText, const std::string& centerHost,
                         const std::string& secondCenterHost, const std::string& address) {
    std::string text;
    for (const std::string& line : TextLines(oldText)) {
        const std::string kept = WithoutCenterNames(line, centerHost, secondCenterHost);
        if (!kept.empty())
            text += kept + "\r\n";
    }
    for (const std::string& host : {centerHost, secondCenterHost})
        text += "\r\n" + address + " " + host + "\r\n";
    return text;
}
