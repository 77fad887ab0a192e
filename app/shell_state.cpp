// The process-wide values that start-up establishes.
#include "app/shell_state.h"

std::wstring ToolDir;
std::vector<std::string> DomainList;
