// The Winsock catalogue read with one size query and one filling call, and which provider
// paths are logged as foreign or cannot be checked.
#include "report/log_upload.h"
#include "system/layered_provider_check.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(EnumerateProviders, ReadsTheCatalogueIntoTheGivenHeap) {
    HANDLE heap = HeapCreate(0, 128000, 0);
    ASSERT_NE(heap, nullptr);
    int count = -1;
    WSAPROTOCOL_INFOW* records = EnumerateProviders(heap, &count);
    ASSERT_NE(records, nullptr);
    EXPECT_GT(count, 0);
    const GUID none = {};
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(IsEqualGUID(records[i].ProviderId, none)) << i;
    EXPECT_TRUE(HeapFree(heap, 0, records));
    HeapDestroy(heap);
}

TEST(EnumerateProviders, GivesNothingWithoutAPlaceForTheCountOrWithoutTheHeap) {
    HANDLE heap = HeapCreate(0, 128000, 0);
    EXPECT_EQ(EnumerateProviders(heap, nullptr), nullptr);
    HeapDestroy(heap);
    int count = 5;
    int error = 0;
    EXPECT_EQ(EnumerateProviders(nullptr, &count, &error), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, WSAENOBUFS); // the check's line gives the code
    EXPECT_EQ(EnumerateProviders(nullptr, &count), nullptr);
}

// Which registered paths are logged: only file name and extension count, after the
// environment variables are expanded; a path that is empty or does not fit cannot be checked.
TEST(JudgeProviderPath, LogsEveryDllButMswsockInAnyFolder) {
    struct Case {
        const wchar_t* path;
        ProviderPathVerdict verdict;
    } cases[] = {
        {L"%SystemRoot%\\system32\\mswsock.dll", PROVIDER_SYSTEM},
        {L"C:\\WINDOWS\\SYSTEM32\\MSWSOCK.DLL", PROVIDER_SYSTEM},
        {L"D:\\Games\\Net\\mswsock.dll", PROVIDER_SYSTEM},
        {L"mswsock.dll", PROVIDER_SYSTEM},
        {L"%SystemRoot%\\system32\\mswsock.dll.bak", PROVIDER_FOREIGN},
        {L"C:\\Windows\\system32\\mswsock2.dll", PROVIDER_FOREIGN},
        {L"C:\\Windows\\system32\\mswsock", PROVIDER_FOREIGN},
        {L"C:\\Program Files\\Filter\\filterlsp.dll", PROVIDER_FOREIGN},
        {L"%SystemRoot%\\system32\\", PROVIDER_FOREIGN},
        {L"", PROVIDER_PATH_EMPTY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeProviderPath(c.path), c.verdict) << testing::PrintToString(c.path);

    // Fits as registered but not once expanded; and longer than the buffer to begin with.
    SetEnvironmentVariableW(L"MENDURO_LONG_FOLDER", std::wstring(40, L'y').c_str());
    const std::wstring file = std::wstring(230, L'x') + L".dll";
    EXPECT_EQ(JudgeProviderPath((L"%MENDURO_LONG_FOLDER%\\" + file.substr(30)).c_str()),
              PROVIDER_FOREIGN);
    EXPECT_EQ(JudgeProviderPath((L"%MENDURO_LONG_FOLDER%\\" + file).c_str()),
              PROVIDER_PATH_TOO_LONG);
    const std::wstring tooLong = L"C:\\" + std::wstring(260, L'x') + L".dll";
    EXPECT_EQ(JudgeProviderPath(tooLong.c_str()), PROVIDER_PATH_TOO_LONG);
}

} // namespace

bool UploadReport(const uint8_t*, size_t) {
    return false;
}
