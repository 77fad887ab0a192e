// Where a player cache directory may be: which configured values name a folder at all, and
// the folder chain that the cache repair walks and creates. Platform-free; the Windows side
// asks the system for the drive and the special folders and hands their paths here.
#pragma once

#include <string>
#include <vector>

// True for a full path: a drive letter, a colon and a separator, or a UNC path
// "\\server\share", holding no character that a Windows path cannot hold (controls,
// < > " | ? * and a colon after the drive's). Empty, relative ("cache", "\cache",
// "C:cache") and device paths ("\\?\C:\cache", "\\.\C:") name no cache directory.
bool IsFullCachePath(const std::u16string& path);

// The folders from the drive's root down to the path itself, for a full path with a drive
// letter: "C:\a\\b\" gives "C:\", "C:\a", "C:\a\b" (separators of either kind, repeated or
// trailing, count once). Empty for any other path.
std::vector<std::u16string> FolderChain(const std::u16string& path);

// True when `path` is `folder` or lies below it. Both are full paths with backslashes, in one
// case (the caller folds them the system's way); a trailing backslash does not count.
bool IsWithinFolder(const std::u16string& path, const std::u16string& folder);
