// The rule that tells the system's own Winsock provider from others: its file name.
#include "system/provider_name.h"

std::u16string ProviderFileName(const std::u16string& name, const std::u16string& extension) {
    std::u16string fileName = name + extension;
    for (char16_t& c : fileName)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return fileName;
}

bool IsSystemProviderName(const std::u16string& fileName) {
    return fileName == u"mswsock.dll";
}
