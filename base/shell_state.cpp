// The process-wide values that start-up establishes.
#include "base/shell_state.h"

std::wstring ToolDir;
std::vector<std::string> DomainList;
