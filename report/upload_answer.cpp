// Reads the status of the report server's answer: an upload counts only when it is 2xx.
#include "report/upload_answer.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits from `at`; false when there are none.
bool SkipDigits(const std::string& text, size_t* at) {
    const size_t start = *at;
    while (*at < text.size() && IsDigit(text[*at]))
        ++*at;
    return *at > start;
}

// The three-digit status of a whole status line (without its line end), or -1.
int StatusOfLine(const std::string& line) {
    size_t at = 5;
    if (line.compare(0, 5, "HTTP/") != 0 || !SkipDigits(line, &at) || at >= line.size() ||
        line[at++] != '.' || !SkipDigits(line, &at) || at >= line.size() || line[at++] != ' ')
        return -1;
    if (line.size() < at + 3 || !IsDigit(line[at]) || !IsDigit(line[at + 1]) ||
        !IsDigit(line[at + 2]))
        return -1;
    if (line.size() > at + 3 && line[at + 3] != ' ')
        return -1;
    return (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
}

// Where the head that starts at `from` ends (after its empty line), or npos while it goes on.
size_t EndOfHead(const std::string& text, size_t from) {
    for (size_t at = text.find('\n', from); at != std::string::npos; at = text.find('\n', at + 1)) {
        const size_t next = at + 1;
        if (next < text.size() && text[next] == '\n')
            return next + 1;
        if (next + 1 < text.size() && text[next] == '\r' && text[next + 1] == '\n')
            return next + 2;
    }
    return std::string::npos;
}

} // namespace

UploadAnswer JudgeUploadAnswer(const std::string& received) {
    size_t start = 0;
    for (;;) {
        const size_t end = received.find('\n', start);
        if (end == std::string::npos)
            return received.size() > UPLOAD_ANSWER_MAX_BYTES ? UploadAnswer::Refused
                                                             : UploadAnswer::Incomplete;
        size_t lineEnd = end;
        if (lineEnd > start && received[lineEnd - 1] == '\r')
            --lineEnd;
        const int status = StatusOfLine(received.substr(start, lineEnd - start));
        if (status < 100)
            return UploadAnswer::Refused;
        if (status >= 200)
            return status < 300 ? UploadAnswer::Accepted : UploadAnswer::Refused;
        start = EndOfHead(received, start);
        if (start == std::string::npos)
            return received.size() > UPLOAD_ANSWER_MAX_BYTES ? UploadAnswer::Refused
                                                             : UploadAnswer::Incomplete;
    }
}
