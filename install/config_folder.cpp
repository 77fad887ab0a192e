// Where the player keeps its configuration files. From Windows 6 on, the folder sits in
// LocalLow beside the roaming folder; before that, inside the roaming folder itself.
#include "install/config_folder.h"

namespace {

std::u16string PlayerConfigFolder(const std::u16string& appData, unsigned osMajor) {
    if (osMajor < 6)
        return appData + u"\\Orvane\\OrvanePlayer";
    // The first match counts, even where it only begins a longer folder name.
    const size_t roaming = appData.find(u"\\Roaming");
    if (roaming == std::u16string::npos)
        return appData;
    return appData.substr(0, roaming) + u"\\LocalLow\\Orvane\\OrvanePlayer";
}

} // namespace

std::u16string PlayerConfigFile(const std::u16string& appData, unsigned osMajor, int generation) {
    const char16_t* name = generation == 1   ? u"\\conf.db"
                           : generation == 2 ? u"\\conf2.db"
                                             : nullptr;
    if (!name)
        return std::u16string();
    return PlayerConfigFolder(appData, osMajor) + name;
}
