// Conversions between UTF-16 and the thread's ANSI code page, where host names, server list
// lines and file contents meet the log.
#pragma once

#include <string>

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
