// Finds an installed player generation through the registry and reads executable versions.
#include "install/installation_discovery.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

namespace {

// The most bytes read from InstallExe; the buffer below holds two zeroed units beyond this, so a
// value that fills it still ends in a terminator.
constexpr DWORD INSTALL_EXE_MAX_BYTES = 1024;

// Null for any other generation, which makes FindInstallDir fail before touching the registry.
const wchar_t* InstallKeyOf(PlayerGeneration generation) {
    switch (generation) {
    case GENERATION_V1: return L"Software\\Orvane\\OrvanePlayer";
    case GENERATION_V2: return L"Software\\Orvane\\OrvanePlayer2";
    default: return nullptr;
    }
}

bool QueryInstallExe(HKEY key, std::wstring& exePath) {
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the type and size, so a value of another type or shorter than
    // one character is refused before any read.
    if (RegQueryValueExW(key, L"InstallExe", nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(wchar_t))
        return false;
    // Room to spare beyond the bytes offered, so that the text is always terminated.
    std::vector<wchar_t> buffer(INSTALL_EXE_MAX_BYTES / sizeof(wchar_t) + 2, L'\0');
    DWORD offered = INSTALL_EXE_MAX_BYTES;
    // A value longer than the bytes offered makes this call fail rather than return part of the
    // path.
    if (RegQueryValueExW(key, L"InstallExe", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &offered) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The copy stops at the first zero unit.
    exePath = buffer.data();
    return true;
}

bool ReadFixedFileInfo(const void* block, FileVersion& version) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root block "\\" is the fixed file information; a block shorter than that structure is
    // not read.
    if (!VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each DWORD packs two 16-bit parts, high word first: dwFileVersionMS 0x00030002 gives major
    // 3, minor 2.
    version.major = HIWORD(fixed->dwFileVersionMS);
    version.minor = LOWORD(fixed->dwFileVersionMS);
    version.build = HIWORD(fixed->dwFileVersionLS);
    version.revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}

} // namespace

const wchar_t* GenerationLabel(PlayerGeneration generation) {
    switch (generation) {
    case GENERATION_V1: return L"V1.0";
    case GENERATION_V2: return L"V2.0";
    default: return L"";
    }
}

bool ReadInstallExe(const wchar_t* keyPath, std::wstring& exePath) {
    exePath.clear();
    HKEY key = nullptr;
    // The player is a 32-bit program: its keys live in the 32-bit view, whatever this
    // build's own width.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    const bool found = QueryInstallExe(key, exePath);
    RegCloseKey(key);
    if (!found)
        exePath.clear();
    return found;
}

bool FindInstallDir(PlayerGeneration generation, std::wstring& installDir) {
    const wchar_t* keyPath = InstallKeyOf(generation);
    std::wstring exePath;
    // The path is read into a local string, so `installDir` changes only on success.
    if (!keyPath || !ReadInstallExe(keyPath, exePath) || !PathFileExistsW(exePath.c_str()))
        return false;
    // "C:\P\OrvanePlayer.exe" gives "C:\P"; a path with no backslash has no directory.
    const size_t lastBackslash = exePath.rfind(L'\\');
    if (lastBackslash == std::wstring::npos)
        return false;
    installDir = exePath.substr(0, lastBackslash);
    return true;
}

bool GetExeFileVersion(const std::wstring& exePath, FileVersion& version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exePath.c_str(), &ignored);
    // Zero means the file has no version resource or could not be read.
    if (size == 0)
        return false;
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    if (!block)
        return false;
    const bool read =
        GetFileVersionInfoW(exePath.c_str(), 0, size, block) && ReadFixedFileInfo(block, version);
    // The block is freed on both outcomes of the read.
    HeapFree(GetProcessHeap(), 0, block);
    return read;
}
