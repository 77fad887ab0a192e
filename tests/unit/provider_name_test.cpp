// Which provider file names count as the system's own mswsock.dll.
#include "system/provider_name.h"

#include <gtest/gtest.h>

// ProviderFileName joins each name and extension before the check. Only "mswsock" with ".dll"
// counts, in any mix of ASCII case.
TEST(ProviderName, OnlyMswsockDllInAnyCaseIsTheSystemsOwn) {
    struct Case {
        const char16_t* name;
        const char16_t* extension;
        bool system;
    } cases[] = {
        {u"mswsock", u".dll", true},
        {u"MSWSOCK", u".DLL", true},
        {u"MsWsOck", u".Dll", true},
        {u"mswsock.dll", u".bak", false},
        {u"mswsock2", u".dll", false},
        {u"mswsock", u"", false},
        {u"", u"", false},
        {u"rsvpsp", u".dll", false},
        {u"\uFF2DSWSOCK", u".DLL", false}, // a full-width capital is not lowered
    };
    for (const Case& c : cases) {
        const std::u16string fileName = ProviderFileName(c.name, c.extension);
        EXPECT_EQ(IsSystemProviderName(fileName), c.system)
            << std::string(fileName.begin(), fileName.end());
    }
    // Only ASCII letters are lowered: É (U+00C9) is kept, as the full-width M above is.
    EXPECT_EQ(ProviderFileName(u"NET\u00C9X", u".DLL"), u"net\u00C9x.dll");
}
