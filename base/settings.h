// Settings: built-in defaults that a user may override under
// HKEY_CURRENT_USER\Software\Orvane\Menduro as REG_SZ values.
#pragma once

#include <string>

// Names of the settings.
constexpr wchar_t SETTING_IPLIST_HOST[] = L"IpListHost"; // host[:port] of the server list
constexpr wchar_t SETTING_REPORT_HOST[] = L"ReportHost"; // host[:port] of the report server
constexpr wchar_t SETTING_RC4_KEY[] = L"Rc4Key";
// Domain0 to Domain4 are the host names of the name resolution check.
std::wstring DomainSettingName(int index);

// The setting's value: the user's override when there is one, else the built-in default.
std::wstring ReadSetting(const std::wstring& name);

// The same, as narrow text in the ANSI code page (host names, keys).
std::string ReadNarrowSetting(const std::wstring& name);
