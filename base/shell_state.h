// Process-wide values that start-up establishes and the checks read.
#pragma once

#include <string>
#include <vector>

// The program's own directory, without a trailing backslash.
extern std::wstring ToolDir;

// The five host names of the name resolution check: portal, center server, second center
// server and two further service hosts.
constexpr int DOMAIN_COUNT = 5;
extern std::vector<std::string> DomainList;
