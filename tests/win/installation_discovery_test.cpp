// Finding an installed player through the registry's 32-bit view, reading executable
// versions, and the write test of a cache directory.
#include "install/cache_directory.h"
#include "install/installation_discovery.h"
#include "report/log_upload.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The second generation's key under HKEY_LOCAL_MACHINE: SetInstallExe writes it, TearDown deletes
// it, and ReadInstallExe is given it directly.
const wchar_t V2_KEY[] = L"Software\\Orvane\\OrvanePlayer2";

// CreateDirectoryW's failure on a folder that already exists is ignored, so a folder left by an
// earlier run is reused.
std::wstring TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void CreateEmptyFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // failure here.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// Each test gets an empty file under the executable's name in its own temp folder; TearDown
// deletes the key in both registry views, so a value written to either does not reach the next
// test.
class InstallKey : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = TempFolder(L"menduro-install-test");
        exe_ = folder_ + L"\\orvaneplayerbrowser.exe";
        CreateEmptyFile(exe_);
    }
    void TearDown() override {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, V2_KEY, KEY_WOW64_32KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, V2_KEY, KEY_WOW64_64KEY, 0);
        DeleteFileW(exe_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Writes InstallExe under the V2.0 key of one registry view; bytes are given exactly.
    static void SetInstallExe(REGSAM view, DWORD type, const std::wstring& text, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, V2_KEY, 0, nullptr, 0, KEY_WRITE | view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The byte count is stored exactly as given, so a caller can choose the stored size
        // independently of the text.
        RegSetValueExW(key, L"InstallExe", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       bytes);
        RegCloseKey(key);
    }
    static void SetInstallExe(DWORD type, const std::wstring& text) {
        // The size in bytes includes the terminating null: a 10-character path is stored as 22
        // bytes.
        SetInstallExe(KEY_WOW64_32KEY, type, text,
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring folder_;
    std::wstring exe_;
};

TEST_F(InstallKey, InstallDirectoryIsTheTextBeforeTheLastBackslash) {
    SetInstallExe(REG_SZ, exe_);
    // The output starts non-empty, so the check shows it is replaced, not appended to.
    std::wstring dir = L"earlier";
    ASSERT_TRUE(FindInstallDir(GENERATION_V2, dir));
    EXPECT_EQ(dir, folder_);
    // A path ending in a backslash drops only that backslash.
    SetInstallExe(REG_SZ, folder_ + L"\\");
    ASSERT_TRUE(FindInstallDir(GENERATION_V2, dir));
    EXPECT_EQ(dir, folder_);
}

TEST_F(InstallKey, ValuesThatMeanNotInstalledLeaveTheCallersStringAlone) {
    struct Case {
        const char* name;
        DWORD type;
        std::wstring text;
        bool valueRead; // ReadInstallExe's answer: the text is read, but names no file
    };
    // Only a REG_SZ value of fitting size is read at all; an empty string or a path to a file that
    // no longer exists is read, yet FindInstallDir still finds nothing. The long path is 521
    // characters, stored with its terminator as 1044 bytes.
    const Case cases[] = {
        {"expandable string", REG_EXPAND_SZ, exe_, false},
        {"binary", REG_BINARY, exe_, false},
        {"empty", REG_SZ, L"", true},
        {"file deleted after installation", REG_SZ, folder_ + L"\\gone.exe", true},
        // Over 512 characters: stored in more than 1024 bytes.
        {"too long", REG_SZ, folder_ + L"\\" + std::wstring(520 - folder_.size(), L'a'), false},
    };
    for (const Case& c : cases) {
        SetInstallExe(c.type, c.text);
        std::wstring dir = L"found for the other generation";
        EXPECT_FALSE(FindInstallDir(GENERATION_V2, dir)) << c.name;
        // On every failure FindInstallDir leaves the caller's string as it was.
        EXPECT_EQ(dir, L"found for the other generation") << c.name;
        std::wstring exe = L"stale";
        EXPECT_EQ(ReadInstallExe(V2_KEY, exe), c.valueRead) << c.name;
        // Unlike FindInstallDir, ReadInstallExe empties its output whenever it answers false.
        EXPECT_EQ(exe, c.valueRead ? c.text : L"") << c.name;
    }
}

TEST_F(InstallKey, OnlyThe32BitViewAndTheTwoGenerationsCount) {
    // Written only to the 64-bit view, the value is not found; once the 32-bit view holds it, it
    // is.
    SetInstallExe(KEY_WOW64_64KEY, REG_SZ, exe_,
                  static_cast<DWORD>((exe_.size() + 1) * sizeof(wchar_t)));
    std::wstring dir;
    EXPECT_FALSE(FindInstallDir(GENERATION_V2, dir));
    SetInstallExe(REG_SZ, exe_);
    EXPECT_TRUE(FindInstallDir(GENERATION_V2, dir));
    // Generations 0 and 3 find nothing even while the V2 value is present.
    for (const PlayerGeneration other : {0, 3})
        EXPECT_FALSE(FindInstallDir(other, dir)) << other;
}

TEST_F(InstallKey, StoredSizeOf1024BytesIsTheLongestRead) {
    struct Case {
        size_t characters; // stored with the terminator
        bool read;
    };
    for (const Case c : {Case{511, true}, Case{512, false}}) {
        // The text is exactly the given number of characters long (folder, backslash and the b's),
        // and SetInstallExe adds the terminator, so 511 characters are stored as 1024 bytes and
        // read, and 512 as 1026 bytes and refused with the output emptied.
        const std::wstring text =
            folder_ + L"\\" + std::wstring(c.characters - 1 - folder_.size(), L'b');
        SetInstallExe(REG_SZ, text);
        std::wstring exe;
        EXPECT_EQ(ReadInstallExe(V2_KEY, exe), c.read) << c.characters;
        EXPECT_EQ(exe, c.read ? text : L"") << c.characters;
    }
}

TEST(ExeFileVersion, FileWithoutVersionResourceLeavesTheFieldsAlone) {
    const std::wstring folder = TempFolder(L"menduro-version-test");
    const std::wstring plain = folder + L"\\plain.exe";
    CreateEmptyFile(plain);
    // Both an empty file with no version resource and a missing path return false; the sum of zero
    // shows none of the four fields was written.
    FileVersion version = {0, 0, 0, 0};
    EXPECT_FALSE(GetExeFileVersion(plain, version));
    EXPECT_FALSE(GetExeFileVersion(folder + L"\\missing.exe", version));
    EXPECT_EQ(version.major + version.minor + version.build + version.revision, 0);
    DeleteFileW(plain.c_str());
    RemoveDirectoryW(folder.c_str());
}

std::string FileText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The marker text keeps a file that could not be opened apart from an empty one.
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    char text[64] = {};
    DWORD read = 0;
    // At most 63 bytes are read, which is enough for the 10 bytes written by the test.
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // Every entry except the . and .. entries is returned, so an empty result means the probe left
    // nothing behind.
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// The probe is created new and gone when the test ends; a file or folder of the user's under
// its name is left exactly as it was, and the folder is still found writable.
TEST(TestDirWritable, LeavesWhatStandsUnderTheProbesNameAlone) {
    const std::wstring folder = TempFolder(L"menduro-writable-test");
    const std::wstring probe = folder + L"\\disk_write_test.txt";
    EXPECT_TRUE(TestDirWritable(folder));
    EXPECT_TRUE(FolderNames(folder).empty());

    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // Ten bytes, the text without its terminator, which is exactly what FileText returns.
    WriteFile(file, "the user's", 10, &written, nullptr);
    CloseHandle(file);
    EXPECT_TRUE(TestDirWritable(folder));
    EXPECT_EQ(FileText(probe), "the user's");
    EXPECT_EQ(FolderNames(folder), std::vector<std::wstring>{L"disk_write_test.txt"});
    DeleteFileW(probe.c_str());

    // A directory under the probe's name also stays and does not make the folder count as
    // unwritable.
    ASSERT_TRUE(CreateDirectoryW(probe.c_str(), nullptr));
    EXPECT_TRUE(TestDirWritable(folder));
    EXPECT_EQ(FolderNames(folder), std::vector<std::wstring>{L"disk_write_test.txt"});
    RemoveDirectoryW(probe.c_str());

    EXPECT_FALSE(TestDirWritable(folder + L"\\missing"));
    RemoveDirectoryW(folder.c_str());
}

TEST(LowIntegritySecurity, LabelWithoutANullDacl) {
    LowIntegritySecurity record;
    // The returned pointer is the record's own attributes member, so the record must outlive any
    // use of it until ReleaseLowIntegritySecurity.
    SECURITY_ATTRIBUTES* attributes = MakeLowIntegritySecurity(record);
    ASSERT_EQ(attributes, &record.attributes);
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_TRUE(attributes->bInheritHandle);
    ASSERT_NE(attributes->lpSecurityDescriptor, nullptr);
    BOOL present = TRUE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(
        GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted));
    // An absent DACL differs from a null DACL, which would grant everyone full access.
    EXPECT_FALSE(present); // the directory inherits its parent's permissions
    ASSERT_TRUE(
        GetSecurityDescriptorSacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(acl, nullptr);
    // The SACL holds a single ACE, the mandatory label, and nothing else.
    EXPECT_EQ(acl->AceCount, 1);
    ACE_HEADER* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    ReleaseLowIntegritySecurity(record);
    EXPECT_EQ(record.descriptor, nullptr);
}

} // namespace

// The checks link the log sink, which can send a report; these tests never send one.
bool UploadReport(const uint8_t*, size_t) {
    return false;
}
