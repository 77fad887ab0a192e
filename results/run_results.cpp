// The run's results as data and as the JSON document of a /json run.
#include "results/run_results.h"

#include "results/log_rows.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

// Encodes one code point in 1 to 4 bytes, chosen by its range. For example, U+4E2D becomes E4 B8
// AD: 0xE0|4, then 0x80|0x38, then 0x80|0x2D.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string Utf8OfText(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high unit followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Any lone surrogate becomes U+FFFD, so the output is valid UTF-8.
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, IsHigh(c) || IsLow(c) ? 0xFFFD : c);
        }
    }
    return out;
}

namespace {

nlohmann::ordered_json TextList(const std::vector<std::u16string>& texts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::u16string& text : texts)
        list.push_back(Utf8OfText(text));
    return list;
}

nlohmann::ordered_json RowJson(const RowResult& row) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // ordered_json keeps keys in insertion order, so the order here is the order in the JSON. The
    // id comes from the list item through RowOfItem; an item that is not a row gives an empty id,
    // and CAUSE_NONE gives an empty cause.
    json["row"] = row.item;
    json["id"] = RowName(RowOfItem(row.item));
    json["name"] = Utf8OfText(row.name);
    json["importance"] = Utf8OfText(row.importance);
    json["result"] = Utf8OfText(row.result);
    json["status"] = RowStatus(row.result);
    json["cause"] = TextOfCause(row.cause).id;
    json["advice"] = Utf8OfText(TextOfCause(row.cause).advice);
    json["repair"] = Utf8OfText(row.repair);
    // A duration of -1, meaning no start or no verdict, is written as null.
    json["duration_ms"] = row.durationMs < 0 ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(row.durationMs);
    json["lines"] = TextList(row.lines);
    return json;
}

nlohmann::ordered_json UploadJson(const std::optional<ReportUpload>& upload) {
    // Null when the run made no upload. saved_to stays null unless a path was given.
    if (!upload)
        return nullptr;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["sent"] = upload->sent;
    json["saved_to"] = nullptr;
    if (!upload->savedTo.empty())
        json["saved_to"] = Utf8OfText(upload->savedTo);
    return json;
}

} // namespace

const char* RowStatus(const std::u16string& result) {
    if (result.empty())
        return "none";
    // Only the first two characters decide: "未通过(0/2)" starts with "未通" and so is fail. Any
    // unrecognised or shorter text is fail too.
    const std::u16string word = result.substr(0, 2);
    if (word == u"通过")
        return "pass";
    if (word == u"警示")
        return "warn";
    if (word == u"提示")
        return "note";
    if (word == u"无法")
        return "unknown";
    return "fail";
}

int RunExitCode(const std::vector<RowResult>& rows) {
    // Returns 2 at the first failed row. Otherwise it returns 1 when any row is not a pass or
    // there are no rows, and 0 when every row passed.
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

std::string FormatIsoLocalTime(const LogTime& time, int offsetMinutes) {
    // The sign is printed apart from the magnitude, so 480 gives "+08:00", -330 gives "-05:30" and
    // 0 gives "+00:00".
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, sign, offset / 60,
                  offset % 60);
    return text;
}

std::vector<std::u16string> SplitLogLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            line += c;
            continue;
        }
        // CR LF, a lone CR and a lone LF each end one line, so "a\r\n\nb" gives "a", "" and "b".
        // Text after the last line end is kept, but no empty line is added after a final line end.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string RunResultsJson(const RunResults& results, int exitCode) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const RowResult& row : results.rows)
        rows.push_back(RowJson(row));
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["program"] = "Menduro";
    json["version"] = results.version;
    json["started"] = results.started;
    json["finished"] = results.finished;
    json["exit_code"] = exitCode;
    json["upload"] = UploadJson(results.upload);
    json["headline"] = Utf8OfText(results.headline);
    json["rows"] = rows;
    json["log"] = TextList(results.log);
    // Indents with two spaces and leaves non-ASCII as UTF-8 rather than escaping it. Invalid UTF-8
    // is replaced instead of raising an exception, and the document ends with a newline.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
