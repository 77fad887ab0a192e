// Finds an installed player generation through the registry and reads the file version of
// an executable. Writes no log lines; the installation check reports what it finds.
#pragma once

#include <cstdint>
#include <string>

// Selects one of the two player generations that can be installed side by side. Operations
// given any other value do nothing and fail.
using PlayerGeneration = int;
constexpr PlayerGeneration GENERATION_V1 = 1;
constexpr PlayerGeneration GENERATION_V2 = 2;

// The fixed file version of an executable.
struct FileVersion {
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint16_t revision;
};

// "V1.0" or "V2.0"; empty for any other value.
const wchar_t* GenerationLabel(PlayerGeneration generation);

// Reads the REG_SZ value InstallExe of this key under HKEY_LOCAL_MACHINE (the 32-bit view).
// `exePath` is emptied first; a value of another type, empty, or stored in more than
// 1024 bytes is not found.
bool ReadInstallExe(const wchar_t* keyPath, std::wstring& exePath);

// The directory of the generation's InstallExe, without a trailing backslash; the path must
// exist. On failure `installDir` is left as it was.
bool FindInstallDir(PlayerGeneration generation, std::wstring& installDir);

// Fills `version` from the executable's version resource; on failure leaves it unchanged.
bool GetExeFileVersion(const std::wstring& exePath, FileVersion& version);
