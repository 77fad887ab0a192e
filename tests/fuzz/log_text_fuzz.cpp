// Log lines as the sink builds them: a stamp from any clock reading, then any text, masked
// for display; the lines kept for the report and laid out. The stamp keeps its form, the mask
// replaces exactly the text between the first and the third dot, and the report buffer sized
// from the kept lines always holds the whole report.
#include <cstdint>
#include <string>
#include <vector>

#include "results/log_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void CheckStamp(const LogTime& time) {
    const std::u16string stamp = FormatLogStamp(time);
    FUZZ_CHECK(stamp.size() >= 20 && stamp.front() == u'[' &&
               stamp.substr(stamp.size() - 2) == u"] ");
    const bool usual = time.year >= 2000 && time.year <= 2099 && time.month <= 99 &&
                       time.day <= 99 && time.hour <= 99 && time.minute <= 99 && time.second <= 99;
    if (!usual)
        return;
    FUZZ_CHECK(stamp.size() == 20);
    const int fields[] = {time.year - 2000, time.month,  time.day,
                          time.hour,        time.minute, time.second};
    for (int i = 0; i < 6; ++i) {
        FUZZ_CHECK(stamp[1 + 3 * i] == u'0' + fields[i] / 10);
        FUZZ_CHECK(stamp[2 + 3 * i] == u'0' + fields[i] % 10);
        FUZZ_CHECK(stamp[3 + 3 * i] == (i == 2 ? u' ' : i == 5 ? u']' : i < 2 ? u'-' : u':'));
    }
}

void CheckMask(const std::u16string& line) {
    const std::u16string masked = MaskFirstAddress(line);
    size_t dots[3];
    size_t found = 0;
    for (size_t i = 0; i < line.size() && found < 3; ++i)
        if (line[i] == u'.')
            dots[found++] = i;
    if (found < 3) {
        FUZZ_CHECK(masked.empty());
        return;
    }
    FUZZ_CHECK(masked == line.substr(0, dots[0]) + u".xxx.xxx" + line.substr(dots[2]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    LogTime time;
    time.year = static_cast<int>(input.Word());
    time.month = static_cast<int>(input.Word());
    time.day = static_cast<int>(input.Word());
    time.hour = static_cast<int>(input.Word());
    time.minute = static_cast<int>(input.Word());
    time.second = static_cast<int>(input.Word());
    CheckStamp(time);

    const std::u16string qq = input.Text();
    const std::u16string problem = input.Text();
    ReportLineMap lines;
    uint64_t reportBytes = 0;
    for (int row = 1; !input.Done(); ++row) {
        const std::u16string line = FormatLogStamp(time) + input.Text();
        CheckMask(line);
        StoreReportLine(lines, reportBytes, line, row % 13);
        StoreReportLine(lines, reportBytes, line, row % 13 + 1); // a repeated line
    }

    size_t whole =
        2 * (std::u16string(u"QQ:\r\nFeedback:\r\n").size() + qq.substr(0, QQ_TEXT_CHARS).size() +
             problem.substr(0, PROBLEM_TEXT_CHARS).size());
    for (const auto& entry : lines)
        whole += 2 * entry.first.size();
    const size_t capacity = ReportBufferSize(reportBytes);
    std::vector<uint8_t> buffer(capacity);
    FUZZ_CHECK(AssembleReport(lines, qq, problem, buffer.data(), buffer.size()) == whole);
    // A buffer too small for the report is filled with whole characters and never overrun.
    std::vector<uint8_t> small(whole / 2 | 1);
    const size_t written = AssembleReport(lines, qq, problem, small.data(), small.size());
    FUZZ_CHECK(written <= small.size() && written % 2 == 0);
    return 0;
}
