// The rule that tells the system's own Winsock provider from others: its file name.
// Platform-free; the layered provider check splits the path and asks here.
#pragma once

#include <string>

// File name and extension joined, with the ASCII capitals A to Z lowered and every other
// character kept: "MSWSOCK" and ".DLL" give "mswsock.dll".
std::u16string ProviderFileName(const std::u16string& name, const std::u16string& extension);

// True only for exactly "mswsock.dll", the system's own provider, in whatever folder.
bool IsSystemProviderName(const std::u16string& fileName);
