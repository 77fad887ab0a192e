// Which configured cache paths name a folder, and the folder chain of a path.
#include "install/cache_place.h"

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool HasDriveRoot(const std::u16string& path) {
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsSeparator(path[2]);
}

// "\\server\share": two separators, then a server and a share name. The device
// namespaces "\\.\" and "\\?\" are no server.
bool IsUncPath(const std::u16string& path) {
    // Five characters is the shortest such path, "\\s\h"; a third separator, as in "\\\x", starts
    // no server name.
    if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2]))
        return false;
    size_t share = 2;
    while (share < path.size() && !IsSeparator(path[share]))
        ++share;
    const std::u16string server = path.substr(2, share - 2);
    if (server == u"." || server == u"?")
        return false;
    // share stops at the separator after the server, so a share name must follow it: "\\srv\"
    // fails and "\\srv\data" passes.
    return share + 1 < path.size() && !IsSeparator(path[share + 1]);
}

bool IsForbiddenChar(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

std::u16string WithoutTrailingBackslash(const std::u16string& path) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == u'\\')
        --end;
    return path.substr(0, end);
}

} // namespace

bool IsFullCachePath(const std::u16string& path) {
    if (!HasDriveRoot(path) && !IsUncPath(path))
        return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsForbiddenChar(path[i]) || (path[i] == u':' && i != 1))
            return false;
    return true;
}

std::vector<std::u16string> FolderChain(const std::u16string& path) {
    if (!HasDriveRoot(path))
        return {};
    // The root gets a backslash and runs of separators collapse: "C:/a//b\" gives "C:\", "C:\a"
    // and "C:\a\b".
    std::u16string folder = path.substr(0, 2) + u"\\";
    std::vector<std::u16string> chain = {folder};
    size_t i = 3;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i]))
            ++i;
        const size_t start = i;
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
        // Only trailing separators were left, so the walk ends.
        if (i == start)
            break;
        if (folder.back() != u'\\')
            folder += u'\\';
        folder += path.substr(start, i - start);
        chain.push_back(folder);
    }
    return chain;
}

bool IsWithinFolder(const std::u16string& path, const std::u16string& folder) {
    const std::u16string inner = WithoutTrailingBackslash(path);
    const std::u16string outer = WithoutTrailingBackslash(folder);
    // The comparison is exact, case included, so callers fold case first; an empty folder contains
    // nothing.
    if (outer.empty() || inner.compare(0, outer.size(), outer) != 0)
        return false;
    // The boundary check keeps "C:\WindowsApps" out of "C:\Windows" while "C:\Windows\x" is in;
    // with trailing backslashes stripped, "C:\" still contains "C:\x".
    return inner.size() == outer.size() || inner[outer.size()] == u'\\';
}
