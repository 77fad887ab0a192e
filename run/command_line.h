// The program's switches: without any it is the window; "/json FILE" runs the checks once with
// no window and writes the results to FILE. Platform-free.
#pragma once

#include <string>
#include <vector>

enum class LaunchMode {
    Window,     // no switches: the window, as always
    Json,       // /json FILE [/upload]
    Usage,      // /?: the usage text, exit 0
    UsageError, // anything else: the usage text, exit 3
};

struct LaunchOptions {
    LaunchMode mode = LaunchMode::Window;
    std::u16string jsonFile;
    bool upload = false;
};

// Exit codes of a /json run, as monitoring systems read them.
constexpr int EXIT_ALL_PASSED = 0;
constexpr int EXIT_WARNINGS = 1;
constexpr int EXIT_FAILURES = 2;
constexpr int EXIT_NOT_RUN = 3;

// The arguments after the program's name. Switches start with '/' or '-' and are read
// without regard to case; FILE is the argument after /json, and must not itself be a switch.
LaunchOptions ParseLaunchSwitches(const std::vector<std::u16string>& arguments);

// True when the command line (as the system gives it, the program's name first) holds
// anything after the program's name: only then are the switches read.
bool CommandLineHasArguments(const std::u16string& commandLine);

// The usage text, lines ending in CR LF.
extern const char16_t USAGE_TEXT[];
