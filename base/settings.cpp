// Reads the program's settings from the user's registry, falling back to built-in defaults.
#include "base/settings.h"

#include "base/ansi_text.h"

#include <windows.h>

#include <map>

namespace {

constexpr wchar_t SETTINGS_KEY[] = L"Software\\Orvane\\Menduro";
constexpr DWORD MAX_SETTING_CHARS = 1024;

const std::map<std::wstring, std::wstring>& Defaults() {
    // The second center server host name contains the first: the hosts file repair drops
    // every line naming the first, and so both.
    static const std::map<std::wstring, std::wstring> defaults = {
        {L"Domain0", L"www.orvane.com"},          {L"Domain1", L"center.orvane.com"},
        {L"Domain2", L"center.orvane.com.cn"},    {L"Domain3", L"update.orvane.com"},
        {L"Domain4", L"stat.orvane.com"},         {SETTING_IPLIST_HOST, L"www.orvane.com"},
        {SETTING_REPORT_HOST, L"log.orvane.com"}, {SETTING_RC4_KEY, L"tovmarek"},
    };
    return defaults;
}

// A stored REG_SZ need not end with a terminator: the zero-filled buffer, one character
// longer than what is read into it, supplies one.
bool ReadUserValue(const std::wstring& name, std::wstring* value) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t text[MAX_SETTING_CHARS] = {};
    DWORD type = 0;
    DWORD bytes = sizeof text - sizeof(wchar_t);
    const LONG status =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    *value = text;
    return true;
}

} // namespace

std::wstring DomainSettingName(int index) {
    return L"Domain" + std::to_wstring(index);
}

std::wstring ReadSetting(const std::wstring& name) {
    std::wstring value;
    if (ReadUserValue(name, &value))
        return value;
    auto found = Defaults().find(name);
    return found == Defaults().end() ? std::wstring() : found->second;
}

std::string ReadNarrowSetting(const std::wstring& name) {
    return WideToAnsi(ReadSetting(name));
}
