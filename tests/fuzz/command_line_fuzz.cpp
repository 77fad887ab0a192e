// The program's switches, as any arguments: what is read must be what was given. A /json run
// names its file right after its switch, a file that is no switch; /upload comes only with
// /json; the usage text alone is /? alone; anything else is a usage error; and whether a
// command line holds arguments does not change with blanks after it.
#include <cstdint>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::u16string Lowered(const std::u16string& text) {
    std::u16string lowered = text;
    for (char16_t& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lowered;
}

bool IsSwitch(const std::u16string& argument, const char16_t* name) {
    return argument.size() >= 2 && (argument[0] == u'/' || argument[0] == u'-') &&
           Lowered(argument.substr(1)) == name;
}

void CheckJson(const std::vector<std::u16string>& arguments, const LaunchOptions& options) {
    size_t jsonAt = arguments.size();
    size_t uploads = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (IsSwitch(arguments[i], u"json") && jsonAt == arguments.size())
            jsonAt = i;
        uploads += IsSwitch(arguments[i], u"upload");
    }
    FUZZ_CHECK(jsonAt + 1 < arguments.size());
    FUZZ_CHECK(options.jsonFile == arguments[jsonAt + 1]);
    FUZZ_CHECK(!options.jsonFile.empty() && options.jsonFile[0] != u'/' &&
               options.jsonFile[0] != u'-');
    FUZZ_CHECK(uploads == (options.upload ? 1u : 0u));
    FUZZ_CHECK(arguments.size() == 2 + uploads);
}

void CheckParse(const std::vector<std::u16string>& arguments) {
    const LaunchOptions options = ParseLaunchSwitches(arguments);
    FUZZ_CHECK((options.mode == LaunchMode::Window) == arguments.empty());
    if (options.mode == LaunchMode::Json)
        CheckJson(arguments, options);
    if (options.mode == LaunchMode::Usage)
        FUZZ_CHECK(arguments.size() == 1 && IsSwitch(arguments[0], u"?"));
}

// A name that opens with a quote it never closes swallows the rest of the line.
bool NameLeftOpen(const std::u16string& line) {
    return !line.empty() && line[0] == u'"' && line.find(u'"', 1) == std::u16string::npos;
}

void CheckCommandLine(const std::u16string& line) {
    const bool has = CommandLineHasArguments(line);
    FUZZ_CHECK(CommandLineHasArguments(line + u" \t ") == has);
    FUZZ_CHECK(CommandLineHasArguments(line + u" /json") == !NameLeftOpen(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size, 0};
    const std::u16string line = input.Text();
    CheckCommandLine(line);
    std::vector<std::u16string> arguments;
    while (!input.Done())
        arguments.push_back(input.Text());
    CheckParse(arguments);
    return 0;
}
