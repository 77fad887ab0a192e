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

// The text of the whole file, or false when it cannot be read or held in memory.
bool ReadConfigText(HANDLE file, std::u16string& text) {
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        return false;
    void* bytes = HeapAlloc(GetProcessHeap(), 0, size);
    if (!bytes)
        return false;
    DWORD read = 0;
    const bool ok = ReadFile(file, bytes, size, &read, nullptr) != FALSE;
    if (ok)
        text = ConfigTextOfBytes(static_cast<const uint8_t*>(bytes), read);
    HeapFree(GetProcessHeap(), 0, bytes);
    return ok;
}

} // namespace

bool FindCacheDir(PlayerGeneration generation, std::wstring& cacheDir) {
    wchar_t appData[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE))
        return false;
    const std::u16string configFile = PlayerConfigFile(ToU16(appData), OsMajorVersion, generation);
    if (configFile.empty())
        return false;
    HANDLE file =
        CreateFileW(ToWide(configFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::u16string text;
    const bool read = ReadConfigText(file, text);
    CloseHandle(file);
    std::u16string value;
    if (!read || !ScanDownLoadSavePath(text, value))
        return false;
    cacheDir = ToWide(value);
    return true;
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
