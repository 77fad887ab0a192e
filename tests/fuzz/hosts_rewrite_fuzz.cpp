// The hosts file rewrite of the center repair, for any file and any host names and address.
// Every line that names no center host comes out unchanged and in order; a line naming one
// comes out without those names, keeping its address, its other names and its comment, or is
// dropped when no name is left; empty lines go; the two new entries come last.
#include <cstdint>
#include <string>
#include <vector>

#include "net/hosts_rewrite.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The blank-separated words of a line before its comment.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line.substr(0, line.find('#')) + " ") {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string Comment(const std::string& line) {
    const size_t hash = line.find('#');
    return hash == std::string::npos ? "" : line.substr(hash);
}

// Piece `index` of the input between zero bytes; the last piece takes the rest.
std::string Piece(const std::string& input, int index, bool last) {
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = input.find('\0', start);
        start = start == std::string::npos ? start : start + 1;
    }
    if (start == std::string::npos)
        return "";
    return last ? input.substr(start) : input.substr(start, input.find('\0', start) - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string center = Piece(input, 0, false);
    const std::string second = Piece(input, 1, false);
    const std::string address = Piece(input, 2, false);
    const std::string oldText = Piece(input, 3, true);

    const std::string text = RewriteHosts(oldText, center, second, address);
    const std::string entries =
        "\r\n" + address + " " + center + "\r\n" + "\r\n" + address + " " + second + "\r\n";
    FUZZ_CHECK(text.size() >= entries.size());
    FUZZ_CHECK(text.compare(text.size() - entries.size(), entries.size(), entries) == 0);
    const std::string kept = text.substr(0, text.size() - entries.size());
    FUZZ_CHECK(kept.empty() || kept.compare(kept.size() - 2, 2, "\r\n") == 0);

    auto isCenter = [&](const std::string& word) {
        return (!center.empty() && Lower(word) == Lower(center)) ||
               (!second.empty() && Lower(word) == Lower(second));
    };
    const std::vector<std::string> written = Lines(kept);
    size_t next = 0;
    for (const std::string& line : Lines(oldText)) {
        if (line.empty())
            continue;
        const std::vector<std::string> words = Words(line);
        std::vector<std::string> names;
        bool named = false;
        for (size_t i = 1; i < words.size(); ++i) {
            if (isCenter(words[i]))
                named = true;
            else
                names.push_back(words[i]);
        }
        if (named && names.empty())
            continue; // dropped: no name left
        FUZZ_CHECK(next < written.size());
        const std::string& out = written[next++];
        if (!named) {
            FUZZ_CHECK(out == line);
            continue;
        }
        std::vector<std::string> expected = {words[0]};
        expected.insert(expected.end(), names.begin(), names.end());
        FUZZ_CHECK(Words(out) == expected);
        FUZZ_CHECK(Comment(out) == Comment(line));
    }
    FUZZ_CHECK(next == written.size());
    return 0;
}
