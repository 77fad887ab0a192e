// UTF-16 to and from the thread's ANSI code page.
#include "base/ansi_text.h"

#include <windows.h>

std::wstring AnsiToWide(const std::string& text) {
    // A zero length makes the conversion calls fail, so empty text returns here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call, given no buffer, only counts the UTF-16 units needed; the second fills a
    // string of exactly that many. Because the lengths are explicit, no terminator is counted or
    // written.
    const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(chars, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), size, &wide[0], chars);
    return wide;
}

std::string WideToAnsi(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes, '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), size, &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}
