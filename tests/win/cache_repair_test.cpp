// The cache repair: what it creates, where it refuses to, and that a replaced run's worker
// changes nothing.
#include "install/cache_directory.h"
#include "report/log_upload.h"
#include "results/run_number.h"

#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

#ifndef LABEL_SECURITY_INFORMATION
#define LABEL_SECURITY_INFORMATION 0x00000010L
#endif

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring SpecialFolder(int folder) {
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, folder, FALSE);
    return path;
}

std::wstring Lowered(std::wstring text) {
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

enum Label { LABEL_UNREADABLE, LABEL_NONE, LABEL_PRESENT };

// Whether the folder carries a mandatory label. Wine cannot read labels back (error 5).
Label LabelOf(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL sacl = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, &sacl, &descriptor) != ERROR_SUCCESS)
        return LABEL_UNREADABLE;
    const bool labelled = sacl && sacl->AceCount > 0;
    LocalFree(descriptor);
    return labelled ? LABEL_PRESENT : LABEL_NONE;
}

class CacheRepairTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        base_ = std::wstring(temp) + L"menduro-repair-test";
        CreateDirectoryW(base_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const wchar_t* folder : {L"\\a\\b", L"\\a", L"\\file\\cache"})
            RemoveDirectoryW((base_ + folder).c_str());
        DeleteFileW((base_ + L"\\file").c_str());
        RemoveDirectoryW(base_.c_str());
    }

    std::wstring base_;
};

TEST_F(CacheRepairTest, CreatesOnlyTheMissingFoldersAndLabelsTheCacheDirectoryAlone) {
    const Label baseLabel = LabelOf(base_);
    EXPECT_EQ(RecreateCacheDir(base_ + L"\\a\\b"), CACHE_REPAIRED);
    EXPECT_TRUE(Exists(base_ + L"\\a\\b"));
    EXPECT_EQ(LabelOf(base_), baseLabel); // an existing folder is left as it was
    if (baseLabel != LABEL_UNREADABLE) {
        EXPECT_EQ(LabelOf(base_ + L"\\a"), LABEL_NONE);
        EXPECT_EQ(LabelOf(base_ + L"\\a\\b"), LABEL_PRESENT);
    }
    // Existing folders give nothing to create.
    EXPECT_EQ(RecreateCacheDir(base_ + L"\\a\\b"), CACHE_REPAIR_FAILED);
}

TEST_F(CacheRepairTest, AFileInTheWayIsLeftAndNothingIsCreated) {
    const std::wstring file = base_ + L"\\file";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_EQ(RecreateCacheDir(file + L"\\cache"), CACHE_REPAIR_FAILED);
    EXPECT_FALSE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's, the programs' and the user's shell folders are no place for a cache, however
// the path names them; a path that is not a full local one is none either.
TEST_F(CacheRepairTest, CreatesNothingWhereNoCacheBelongs) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring startup = SpecialFolder(CSIDL_STARTUP);
    ASSERT_FALSE(startup.empty());
    const std::wstring places[] = {
        std::wstring(windows) + L"\\system32\\drivers\\etc\\a\\b",
        Lowered(windows) + L"\\menduro-cache",
        base_ + L"\\..\\..\\..\\..\\..\\..\\..\\" + (windows + 3) + L"\\menduro-cache",
        std::wstring(windows) + L"/menduro-cache",
        startup + L"\\menduro-cache",
        Lowered(startup) + L"\\menduro-cache\\deeper",
        SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\menduro-cache",
        SpecialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\menduro-cache",
        SpecialFolder(CSIDL_PERSONAL) + L"\\menduro-cache",
        SpecialFolder(CSIDL_STARTMENU) + L"\\menduro-cache",
        L"menduro-cache",
        L"\\menduro-cache",
        L"\\\\server\\share\\menduro-cache",
    };
    for (const std::wstring& place : places) {
        SCOPED_TRACE(std::string(place.begin(), place.end()));
        EXPECT_EQ(RecreateCacheDir(place), CACHE_NOT_A_PLACE);
        EXPECT_FALSE(Exists(place));
    }
    EXPECT_FALSE(Exists(std::wstring(windows) + L"\\system32\\drivers\\etc\\a"));
}

// A worker whose run was replaced while it ran repairs nothing; the same repair in the
// current run goes ahead.
TEST_F(CacheRepairTest, AReplacedRunsWorkerRepairsNothing) {
    const std::wstring cache = base_ + L"\\a\\b";
    CacheRepair replaced = CACHE_REPAIRED;
    std::thread retired([&] {
        JoinRun(++CurrentRun); // runs count from 1: 0 is no worker's
        ++CurrentRun;          // a new run starts
        replaced = RecreateCacheDir(cache);
    });
    retired.join();
    EXPECT_EQ(replaced, CACHE_RUN_REPLACED);
    EXPECT_FALSE(Exists(base_ + L"\\a"));

    CacheRepair current = CACHE_RUN_REPLACED;
    std::thread worker([&] {
        JoinRun(CurrentRun);
        current = RecreateCacheDir(cache);
    });
    worker.join();
    EXPECT_EQ(current, CACHE_REPAIRED);
    EXPECT_TRUE(Exists(cache));
}

} // namespace

// The checks link the log sink, which can send a report; these tests never send one.
bool UploadReport(const uint8_t*, size_t) {
    return false;
}
