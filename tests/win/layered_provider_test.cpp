// The Winsock catalogue read with one size query and one filling call, and which provider
// paths are logged as foreign.
#include "report/log_upload.h"
#include "system/layered_provider_check.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(EnumerateProviders, ReadsTheCatalogueIntoThePrivateHeap) {
    ProviderHeap = HeapCreate(0, 128000, 0);
    ASSERT_NE(ProviderHeap, nullptr);
    int count = -1;
    WSAPROTOCOL_INFOW* records = EnumerateProviders(&count);
    ASSERT_NE(records, nullptr);
    EXPECT_GT(count, 0);
    const GUID none = {};
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(IsEqualGUID(records[i].ProviderId, none)) << i;
    EXPECT_TRUE(HeapFree(ProviderHeap, 0, records));
    HeapDestroy(ProviderHeap);
    ProviderHeap = nullptr;
}

TEST(EnumerateProviders, GivesNothingWithoutAPlaceForTheCountOrWithoutTheHeap) {
    EXPECT_EQ(EnumerateProviders(nullptr), nullptr);
    ProviderHeap = nullptr;
    int count = 5;
    EXPECT_EQ(EnumerateProviders(&count), nullptr);
    EXPECT_EQ(count, 0);
}

// Which registered paths are logged: only file name and extension count, after the
// environment variables are expanded; paths that are empty or do not fit are skipped.
TEST(IsForeignProviderPath, LogsEveryDllButMswsockInAnyFolder) {
    struct Case {
        const wchar_t* path;
        bool foreign;
    } cases[] = {
        {L"%SystemRoot%\\system32\\mswsock.dll", false},
        {L"C:\\WINDOWS\\SYSTEM32\\MSWSOCK.DLL", false},
        {L"D:\\Games\\Net\\mswsock.dll", false},
        {L"mswsock.dll", false},
        {L"%SystemRoot%\\system32\\mswsock.dll.bak", true},
        {L"C:\\Windows\\system32\\mswsock2.dll", true},
        {L"C:\\Windows\\system32\\mswsock", true},
        {L"C:\\Program Files\\Filter\\filterlsp.dll", true},
        {L"%SystemRoot%\\system32\\", true},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsForeignProviderPath(c.path), c.foreign) << testing::PrintToString(c.path);

    // Fits as registered but not once expanded; and longer than the buffer to begin with.
    SetEnvironmentVariableW(L"MENDURO_LONG_FOLDER", std::wstring(40, L'y').c_str());
    const std::wstring file = std::wstring(230, L'x') + L".dll";
    EXPECT_TRUE(IsForeignProviderPath((L"%MENDURO_LONG_FOLDER%\\" + file.substr(30)).c_str()));
    EXPECT_FALSE(IsForeignProviderPath((L"%MENDURO_LONG_FOLDER%\\" + file).c_str()));
    const std::wstring tooLong = L"C:\\" + std::wstring(260, L'x') + L".dll";
    EXPECT_FALSE(IsForeignProviderPath(tooLong.c_str()));
}

} // namespace

bool UploadReport(const uint8_t*, size_t) {
    return false;
}
