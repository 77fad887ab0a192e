// The player's cache directory: read from the configuration file, tested for writing, and
// created again where it is missing and belongs.
#include "install/cache_directory.h"

#include "install/cache_place.h"
#include "install/config_folder.h"
#include "install/config_key_scan.h"
#include "results/run_number.h"
#include "system/os_version_check.h"

#include <sddl.h>
#include <shlobj.h>

#include <vector>

namespace {

constexpr unsigned PROBE_NAMES = 16;

// Folders where no cache belongs: the system's, the programs', and the user's shell folders
// whose content Windows or the user acts on (what lies in Startup runs at logon).
const int NO_CACHE_FOLDERS[] = {
    // the system's and the programs'
    CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_FONTS, CSIDL_RESOURCES, CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86,
    // the user's and everybody's
    CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_ALTSTARTUP, CSIDL_COMMON_ALTSTARTUP, CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY,
    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_MYMUSIC,
    CSIDL_COMMON_MUSIC, CSIDL_MYPICTURES, CSIDL_COMMON_PICTURES, CSIDL_MYVIDEO, CSIDL_COMMON_VIDEO,
    CSIDL_FAVORITES, CSIDL_COMMON_FAVORITES, CSIDL_SENDTO, CSIDL_RECENT, CSIDL_TEMPLATES,
    CSIDL_COMMON_TEMPLATES, CSIDL_NETHOOD, CSIDL_PRINTHOOD, CSIDL_ADMINTOOLS,
    CSIDL_COMMON_ADMINTOOLS};

// A 32-bit program on 64-bit Windows is given the 32-bit Program Files folders by the shell;
// the environment names the others.
const wchar_t* const NO_CACHE_VARIABLES[] = {L"ProgramW6432", L"CommonProgramW6432"};

std::u16string ToU16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::wstring ToWide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Reads the whole file: CACHE_DIR_FOUND once its text is read. Its size is taken whole (a
// file of 4 GiB and a few bytes must not pass for a few bytes), and a file over the limit is
// not read at all.
CacheDirLookup ReadConfigText(HANDLE file, std::u16string& text, unsigned& error) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        error = GetLastError();
        return CONFIG_UNREADABLE;
    }
    if (static_cast<uint64_t>(size.QuadPart) > CONFIG_FILE_MAX_BYTES)
        return CONFIG_TOO_LARGE;
    const DWORD length = static_cast<DWORD>(size.QuadPart);
    void* bytes = HeapAlloc(GetProcessHeap(), 0, length ? length : 1);
    if (!bytes) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return CONFIG_UNREADABLE;
    }
    DWORD read = 0;
    const bool ok = ReadFile(file, bytes, length, &read, nullptr) != FALSE;
    if (ok)
        text = ConfigTextOfBytes(static_cast<const uint8_t*>(bytes), read);
    else
        error = GetLastError();
    HeapFree(GetProcessHeap(), 0, bytes);
    return ok ? CACHE_DIR_FOUND : CONFIG_UNREADABLE;
}

// A file that is not there names no cache directory; one that is there but cannot be opened
// (another program holds it locked, or it is a folder) leaves the check undone.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// "disk_write_test.txt", and where something of that name stands, names no file of the user's
// has.
std::wstring ProbeName(unsigned attempt) {
    if (attempt == 0)
        return L"disk_write_test.txt";
    wchar_t name[64] = {};
    _snwprintf(name, std::size(name) - 1, L"disk_write_test-%lx-%lx-%u.txt", GetCurrentProcessId(),
               GetTickCount(), attempt);
    return name;
}

// A file, a folder or a link already stands under the probe's name.
bool NameIsTaken(const std::wstring& probe, DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED &&
            GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES);
}

bool IsReparsePoint(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring LongPath(const std::wstring& path) {
    wchar_t longPath[MAX_PATH] = {};
    const DWORD length = GetLongPathNameW(path.c_str(), longPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(longPath) : path;
}

// Paths compared the way the file system compares names: without regard to case.
std::u16string Folded(std::wstring path) {
    if (!path.empty())
        CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
    return ToU16(path);
}

std::vector<std::u16string> NoCacheFolders() {
    std::vector<std::u16string> folders;
    for (const int folder : NO_CACHE_FOLDERS) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, path, folder, FALSE) && path[0])
            folders.push_back(Folded(LongPath(path)));
    }
    for (const wchar_t* variable : NO_CACHE_VARIABLES) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            folders.push_back(Folded(LongPath(path)));
    }
    return folders;
}

// The folders from the drive's root down to the cache directory, its path made full first,
// so that "." and ".." lead where the system goes. Empty for a path with no drive letter.
bool FullFolderChain(const std::wstring& cacheDir, std::vector<std::wstring>& chain) {
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(cacheDir.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false;
    chain.clear();
    for (const std::u16string& folder : FolderChain(ToU16(full)))
        chain.push_back(ToWide(folder));
    return true;
}

enum TailWalk {
    TAIL_MISSING, // `missing` indexes the first folder that does not exist
    TAIL_NONE,    // every folder exists, or one cannot be read or is a file
    TAIL_LINKED,  // a folder on the way is a link or another reparse point
};

// Walks the chain from the root to its first missing folder. Every folder on the way must be a
// plain folder: creating below a link would create wherever the link leads.
TailWalk FindMissingTail(const std::vector<std::wstring>& chain, size_t& missing) {
    for (missing = 0; missing < chain.size(); ++missing) {
        const DWORD attributes = GetFileAttributesW(chain[missing].c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TAIL_MISSING
                                                                                  : TAIL_NONE;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return TAIL_LINKED;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return TAIL_NONE;
    }
    return TAIL_NONE;
}

// A local fixed drive, and outside every folder where no cache belongs. The part that exists is
// taken in its long form, so that a short name ("PROGRA~1") cannot pass for another folder.
bool IsCachePlace(const std::vector<std::wstring>& chain, size_t missing) {
    if (missing == 0 || GetDriveTypeW(chain.front().c_str()) != DRIVE_FIXED)
        return false;
    const std::wstring& existing = chain[missing - 1];
    const std::u16string path = Folded(LongPath(existing) + chain.back().substr(existing.size()));
    for (const std::u16string& folder : NoCacheFolders())
        if (IsWithinFolder(path, folder))
            return false;
    return true;
}

// Creates the missing folders one by one; only the last, the cache directory, gets the
// low-integrity label. On failure the folders created here are removed again.
bool CreateTail(const std::vector<std::wstring>& chain, size_t missing) {
    size_t made = missing;
    for (; made < chain.size(); ++made) {
        LowIntegritySecurity security = {};
        SECURITY_ATTRIBUTES* attributes =
            made + 1 == chain.size() ? MakeLowIntegritySecurity(security) : nullptr;
        const bool created = CreateDirectoryW(chain[made].c_str(), attributes) != FALSE;
        ReleaseLowIntegritySecurity(security);
        if (!created)
            break;
    }
    if (made == chain.size())
        return true;
    while (made-- > missing)
        RemoveDirectoryW(chain[made].c_str());
    return false;
}

} // namespace

CacheDirLookup FindCacheDir(PlayerGeneration generation, std::wstring& cacheDir,
                            std::wstring& configFile, unsigned& error) {
    wchar_t appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE))
        return CACHE_DIR_NONE;
    configFile = ToWide(PlayerConfigFile(ToU16(appData), OsMajorVersion, generation));
    if (configFile.empty())
        return CACHE_DIR_NONE;
    HANDLE file = CreateFileW(configFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return IsMissing(error) ? CACHE_DIR_NONE : CONFIG_UNREADABLE;
    }
    std::u16string text;
    const CacheDirLookup read = ReadConfigText(file, text, error);
    CloseHandle(file);
    if (read != CACHE_DIR_FOUND)
        return read;
    std::u16string value;
    if (!ScanDownLoadSavePath(text, value))
        return CACHE_DIR_NONE;
    cacheDir = ToWide(value);
    return CACHE_DIR_FOUND;
}

bool TestDirWritable(const std::wstring& directory) {
    for (unsigned attempt = 0; attempt < PROBE_NAMES; ++attempt) {
        const std::wstring probe = directory + L"\\" + ProbeName(attempt);
        // Created new, never opened where something of that name stands, not even through a
        // link; nothing is written into it and it goes when its handle is closed.
        HANDLE file = CreateFileW(probe.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                      FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (!NameIsTaken(probe, GetLastError()))
                return false;
            continue;
        }
        // A new file is never a reparse point; one handed back as such is not counted.
        const bool plainFile = !IsReparsePoint(file);
        CloseHandle(file);
        if (plainFile)
            return true;
    }
    return false;
}

CacheRepair RecreateCacheDir(const std::wstring& cacheDir) {
    if (!RunIsCurrent())
        return CACHE_RUN_REPLACED;
    if (!IsFullCachePath(ToU16(cacheDir)))
        return CACHE_NOT_A_PLACE;
    std::vector<std::wstring> chain;
    if (!FullFolderChain(cacheDir, chain))
        return CACHE_REPAIR_FAILED;
    if (chain.empty())
        return CACHE_NOT_A_PLACE; // a network share
    size_t missing = 0;
    switch (FindMissingTail(chain, missing)) {
    case TAIL_NONE: return CACHE_REPAIR_FAILED;
    case TAIL_LINKED: return CACHE_NOT_A_PLACE;
    case TAIL_MISSING: break;
    }
    if (!IsCachePlace(chain, missing))
        return CACHE_NOT_A_PLACE;
    if (!RunIsCurrent())
        return CACHE_RUN_REPLACED;
    if (!CreateTail(chain, missing))
        return CACHE_REPAIR_FAILED;
    return TestDirWritable(cacheDir) ? CACHE_REPAIRED : CACHE_REPAIR_FAILED;
}

SECURITY_ATTRIBUTES* MakeLowIntegritySecurity(LowIntegritySecurity& record) {
    record = LowIntegritySecurity{};
    record.attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    record.descriptor =
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!record.descriptor)
        return &record.attributes;
    InitializeSecurityDescriptor(record.descriptor, SECURITY_DESCRIPTOR_REVISION);
    // No DACL: a null DACL would give everybody full control of the directory.
    PACL sacl = nullptr;
    BOOL saclPresent = FALSE;
    BOOL saclDefaulted = FALSE;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"S:(ML;;;;;LW)", SDDL_REVISION_1,
                                                             &record.labelSource, nullptr) &&
        GetSecurityDescriptorSacl(record.labelSource, &saclPresent, &sacl, &saclDefaulted))
        SetSecurityDescriptorSacl(record.descriptor, TRUE, sacl, FALSE);
    record.attributes.lpSecurityDescriptor = record.descriptor;
    record.attributes.bInheritHandle = TRUE;
    return &record.attributes;
}

void ReleaseLowIntegritySecurity(LowIntegritySecurity& record) {
    if (record.descriptor)
        HeapFree(GetProcessHeap(), 0, record.descriptor);
    if (record.labelSource)
        LocalFree(record.labelSource);
    record = LowIntegritySecurity{};
}
