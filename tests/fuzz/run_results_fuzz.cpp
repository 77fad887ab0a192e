// A /json run's document and its log lines, from any texts: the document always parses as
// strict JSON and gives back every text it was given (a lone surrogate as U+FFFD), each row's
// status and the exit code agree with its result, its id, cause and advice come from the
// tables and its duration is null only when it has none, the report's fate is told as it was
// given, and a log cut into lines loses nothing but its line ends.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "results/causes.h"
#include "results/log_rows.h"
#include "results/run_results.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text as the document must give it back: every surrogate without its partner replaced.
std::u16string WithoutLoneSurrogates(const std::u16string& text) {
    std::u16string clean = text;
    for (size_t i = 0; i < clean.size(); ++i) {
        if (IsHigh(clean[i]) && i + 1 < clean.size() && IsLow(clean[i + 1]))
            ++i;
        else if (IsHigh(clean[i]) || IsLow(clean[i]))
            clean[i] = 0xFFFD;
    }
    return clean;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// UTF-8 that the JSON reader has already accepted, back to UTF-16.
std::u16string Utf16OfUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        AppendUtf16(out, c);
        i += 1 + extra;
    }
    return out;
}

void CheckText(const nlohmann::json& value, const std::u16string& given) {
    FUZZ_CHECK(value.is_string());
    FUZZ_CHECK(Utf16OfUtf8(value.get<std::string>()) == WithoutLoneSurrogates(given));
}

void CheckTexts(const nlohmann::json& list, const std::vector<std::u16string>& given) {
    FUZZ_CHECK(list.is_array() && list.size() == given.size());
    for (size_t i = 0; i < given.size(); ++i)
        CheckText(list[i], given[i]);
}

void CheckRow(const nlohmann::json& json, const RowResult& row) {
    FUZZ_CHECK(json.is_object() && json["row"] == row.item);
    CheckText(json["name"], row.name);
    CheckText(json["importance"], row.importance);
    CheckText(json["result"], row.result);
    CheckText(json["repair"], row.repair);
    CheckTexts(json["lines"], row.lines);
    FUZZ_CHECK(json["status"] == RowStatus(row.result));
    FUZZ_CHECK(json["id"] == RowName(RowOfItem(row.item)));
    FUZZ_CHECK(json["cause"] == TextOfCause(row.cause).id);
    CheckText(json["advice"], TextOfCause(row.cause).advice);
    if (row.durationMs < 0)
        FUZZ_CHECK(json["duration_ms"].is_null());
    else
        FUZZ_CHECK(json["duration_ms"] == row.durationMs);
}

int ExpectedExitCode(const std::vector<RowResult>& rows) {
    int code = rows.empty() ? 1 : 0;
    for (const RowResult& row : rows) {
        const std::string status = RowStatus(row.result);
        if (status == "fail")
            return 2;
        if (status != "pass")
            code = 1;
    }
    return code;
}

void CheckSplit(const std::u16string& text) {
    const std::vector<std::u16string> lines = SplitLogLines(text);
    std::u16string joined;
    for (const std::u16string& line : lines) {
        FUZZ_CHECK(line.find_first_of(u"\r\n") == std::u16string::npos);
        joined += line;
    }
    std::u16string kept;
    size_t ends = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            kept += text[i];
            continue;
        }
        ++ends;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    FUZZ_CHECK(joined == kept);
    const bool openLast = !text.empty() && text.back() != u'\r' && text.back() != u'\n';
    FUZZ_CHECK(lines.size() == ends + (openLast ? 1 : 0));
}

RowResult ReadRow(FuzzInput& input, int item) {
    RowResult row;
    row.item = item;
    row.name = input.Text();
    row.importance = input.Text();
    row.result = input.Text();
    row.repair = input.Text();
    row.lines = SplitLogLines(input.Text());
    // Any value, the table's and those outside it.
    row.cause = static_cast<RowCause>(static_cast<int>(input.Word()) - 1);
    row.durationMs = static_cast<long long>(input.Word()) - 1;
    return row;
}

// None, sent or not sent, with the path it was kept under.
std::optional<ReportUpload> ReadUpload(FuzzInput& input) {
    const unsigned kind = input.Word() % 3;
    if (kind == 0)
        return std::nullopt;
    return ReportUpload{kind == 1, input.Text()};
}

void CheckUpload(const nlohmann::json& json, const std::optional<ReportUpload>& upload) {
    if (!upload) {
        FUZZ_CHECK(json.is_null());
        return;
    }
    FUZZ_CHECK(json.is_object() && json["sent"] == upload->sent);
    if (upload->savedTo.empty())
        FUZZ_CHECK(json["saved_to"].is_null());
    else
        CheckText(json["saved_to"], upload->savedTo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    RunResults results;
    results.version = "1.0.0.0";
    results.started = FormatIsoLocalTime({2026, 12, 16, 17, 45, 0}, 480);
    results.finished = FormatIsoLocalTime({2026, 12, 16, 17, 45, 9}, -330);
    results.headline = input.Text();
    const std::u16string log = input.Text();
    CheckSplit(log);
    results.log = SplitLogLines(log);
    const unsigned rowCount = input.Word() % 16;
    for (unsigned i = 0; i < rowCount && !input.Done(); ++i)
        results.rows.push_back(ReadRow(input, static_cast<int>(i) + 1));
    results.upload = ReadUpload(input);

    const int code = RunExitCode(results.rows);
    FUZZ_CHECK(code == ExpectedExitCode(results.rows));
    const std::string document = RunResultsJson(results, code);
    FUZZ_CHECK(nlohmann::json::accept(document));
    const nlohmann::json json = nlohmann::json::parse(document);
    FUZZ_CHECK(json["exit_code"] == code);
    FUZZ_CHECK(json["started"] == results.started && json["finished"] == results.finished);
    CheckText(json["headline"], results.headline);
    CheckTexts(json["log"], results.log);
    FUZZ_CHECK(json["rows"].is_array() && json["rows"].size() == results.rows.size());
    for (size_t i = 0; i < results.rows.size(); ++i)
        CheckRow(json["rows"][i], results.rows[i]);
    CheckUpload(json["upload"], results.upload);
    return 0;
}
