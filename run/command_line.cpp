// Reads the program's switches.
#include "run/command_line.h"

const char16_t USAGE_TEXT[] = u"用法: menduro.exe [/json 文件 [/upload]] [/?]\r\n"
                              u"  (无参数)     打开检测窗口\r\n"
                              u"  /json 文件   不显示窗口检测一次，结果以 JSON 写入文件后退出\r\n"
                              u"  /upload      与 /json 同用：检测结束时上报检测日志\r\n"
                              u"  /?           显示本说明\r\n"
                              u"退出码: 0 全部通过; 1 有警示或提示; 2 有未通过; 3 未能检测\r\n";

namespace {

enum class Switch { None, Json, Upload, Help, Unknown };

// Folds only ASCII A to Z, so "/JSON" and "/Json" both read as "/json"; any other character is
// compared exactly as it stands.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// An argument without a leading '/' or '-' is None, which is what a FILE value must be. "-Upload"
// reads as Upload, while a bare "/" leaves an empty name and reads as Unknown.
Switch SwitchOf(const std::u16string& argument) {
    if (argument.empty() || (argument[0] != u'/' && argument[0] != u'-'))
        return Switch::None;
    std::u16string name;
    for (size_t i = 1; i < argument.size(); ++i)
        name += Lower(argument[i]);
    if (name == u"json")
        return Switch::Json;
    if (name == u"upload")
        return Switch::Upload;
    if (name == u"?")
        return Switch::Help;
    return Switch::Unknown;
}

LaunchOptions Error() {
    LaunchOptions options;
    options.mode = LaunchMode::UsageError;
    return options;
}

} // namespace

// The program's name runs to its closing quote when it opens with one, else to the first
// blank, as the system's own splitting reads it.
bool CommandLineHasArguments(const std::u16string& commandLine) {
    size_t end;
    // With a quoted name, an unclosed quote takes in the whole line, so such a line has no
    // arguments. For example, "\"C:\\a b\\m.exe\" /json" ends the name after the closing quote and
    // then finds "/json".
    if (!commandLine.empty() && commandLine[0] == u'"') {
        end = commandLine.find(u'"', 1);
        end = end == std::u16string::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find_first_of(u" \t");
        end = end == std::u16string::npos ? commandLine.size() : end;
    }
    return commandLine.find_first_not_of(u" \t", end) != std::u16string::npos;
}

LaunchOptions ParseLaunchSwitches(const std::vector<std::u16string>& arguments) {
    LaunchOptions options;
    bool json = false;
    bool help = false;
    // A plain argument anywhere but right after /json falls to default and fails the whole parse,
    // as does a second /json or /upload.
    for (size_t i = 0; i < arguments.size(); ++i) {
        switch (SwitchOf(arguments[i])) {
        case Switch::Json:
            // A switch where FILE should be is a forgotten FILE, not a file of that name.
            if (json || i + 1 >= arguments.size() || arguments[i + 1].empty() ||
                SwitchOf(arguments[i + 1]) != Switch::None)
                return Error();
            json = true;
            options.jsonFile = arguments[++i];
            break;
        case Switch::Upload:
            if (options.upload)
                return Error();
            options.upload = true;
            break;
        case Switch::Help: help = true; break;
        default: return Error();
        }
    }
    // /? gives Usage only when it is the sole argument: "/? /json f" is a UsageError. An empty
    // argument list leaves the Window mode.
    if (help)
        options.mode = arguments.size() == 1 ? LaunchMode::Usage : LaunchMode::UsageError;
    else if (options.upload && !json)
        return Error();
    else if (json)
        options.mode = LaunchMode::Json;
    return options;
}
