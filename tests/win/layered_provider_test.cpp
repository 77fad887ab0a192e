// The Winsock catalogue read with one size query and one filling call, and which provider
// paths count as the system's own mswsock.dll.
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

TEST(IsSystemProviderPath, ComparesOnlyTheFileNameAndExtension) {
    struct Case {
        const wchar_t* path;
        bool system;
    } cases[] = {
        {L"C:\\Windows\\system32\\mswsock.dll", true},
        {L"C:\\WINDOWS\\SYSTEM32\\MSWSOCK.DLL", true},
        {L"D:\\Games\\Net\\mswsock.dll", true},
        {L"mswsock.dll", true},
        {L"C:\\Windows\\system32\\mswsock.dll.bak", false},
        {L"C:\\Windows\\system32\\mswsock2.dll", false},
        {L"C:\\Windows\\system32\\mswsock", false},
        {L"C:\\Windows\\system32\\mswsock.dll\\", false},
        {L"C:\\Windows\\system32\\nwprovau.dll", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSystemProviderPath(c.path), c.system) << testing::PrintToString(c.path);
    // A path longer than the provider path buffer is never the system's own.
    const std::wstring tooLong = L"C:\\" + std::wstring(260, L'x') + L"\\mswsock.dll";
    EXPECT_FALSE(IsSystemProviderPath(tooLong.c_str()));
}

} // namespace

bool UploadReport(const uint8_t*, size_t) {
    return false;
}
