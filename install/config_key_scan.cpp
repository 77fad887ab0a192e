// Reads the cache directory out of the text of the player's configuration file.
#include "install/config_key_scan.h"

std::u16string ConfigTextOfBytes(const uint8_t* bytes, size_t size) {
    std::u16string text((size + 1) / 2, u'\0');
    for (size_t i = 0; i < size; ++i)
        text[i / 2] = static_cast<char16_t>(text[i / 2] | (bytes[i] << (8 * (i % 2))));
    // The text ends at its first zero unit, as the player's own reader sees it.
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return text;
}

bool ScanDownLoadSavePath(const std::u16string& text, std::u16string& value) {
    static const std::u16string key = u"\"DownLoadSavePath\"";
    const size_t keyAt = text.find(key);
    if (keyAt == std::u16string::npos)
        return false;
    const size_t open = text.find(u'"', keyAt + key.size());
    if (open == std::u16string::npos)
        return false;
    const size_t close = text.find(u'"', open + 1);
    if (close == std::u16string::npos)
        return false;
    value = text.substr(open + 1, close - open - 1);
    return true;
}
