// The player's cache directory: read from the configuration file, tested for writing, and
// the security of its re-creation.
#include "install/cache_directory.h"

#include "install/config_folder.h"
#include "install/config_key_scan.h"
#include "system/os_version_check.h"

#include <sddl.h>
#include <shlobj.h>

namespace {

std::u16string ToU16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::wstring ToWide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Reads the whole file: CACHE_DIR_FOUND once its text is read. Its size is taken whole (a
// file of 4 GiB and a few bytes must not pass for a few bytes), and a file over the limit is
// not read at all.
CacheDirLookup ReadConfigText(HANDLE file, std::u16string& text) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0)
        return CACHE_DIR_NONE;
    if (static_cast<uint64_t>(size.QuadPart) > CONFIG_FILE_MAX_BYTES)
        return CONFIG_TOO_LARGE;
    const DWORD length = static_cast<DWORD>(size.QuadPart);
    void* bytes = HeapAlloc(GetProcessHeap(), 0, length ? length : 1);
    if (!bytes)
        return CACHE_DIR_NONE;
    DWORD read = 0;
    const bool ok = ReadFile(file, bytes, length, &read, nullptr) != FALSE;
    if (ok)
        text = ConfigTextOfBytes(static_cast<const uint8_t*>(bytes), read);
    HeapFree(GetProcessHeap(), 0, bytes);
    return ok ? CACHE_DIR_FOUND : CACHE_DIR_NONE;
}

} // namespace

CacheDirLookup FindCacheDir(PlayerGeneration generation, std::wstring& cacheDir,
                            std::wstring& configFile) {
    wchar_t appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE))
        return CACHE_DIR_NONE;
    configFile = ToWide(PlayerConfigFile(ToU16(appData), OsMajorVersion, generation));
    if (configFile.empty())
        return CACHE_DIR_NONE;
    HANDLE file = CreateFileW(configFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return CACHE_DIR_NONE;
    std::u16string text;
    const CacheDirLookup read = ReadConfigText(file, text);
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
    const std::wstring probe = directory + L"\\disk_write_test.txt";
    // Being allowed to create the file is the whole test: nothing is written into it.
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return true;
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
