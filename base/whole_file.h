// Writing a whole file at once, for the files the program writes beside the one they replace.
#pragma once

#include <string>

// Creates (or empties) the file, writes every byte and flushes it to the disk. False on any
// failure; the file may then hold part of the text.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
