// The free-space line of one drive and the low-space rule for the player's cache directories.
#include "system/disk_line.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::u16string Widen(const char* text) {
    std::u16string wide;
    for (const char* c = text; *c; ++c)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return wide;
}

// The figure with its unit, as the Windows formats "%8.2f GB" (and MB, KB) and
// "%10I64i Bytes" give it; the numbers are ASCII in every locale the program runs in.
std::string FreeSpaceText(uint64_t freeBytes) {
    char text[64];
    const double bytes = static_cast<double>(freeBytes);
    if (freeBytes > DISK_GIB)
        std::snprintf(text, sizeof text, "%8.2f GB", bytes / DISK_GIB);
    else if (freeBytes > DISK_MIB)
        std::snprintf(text, sizeof text, "%8.2f MB", bytes / DISK_MIB);
    else if (freeBytes > DISK_KIB)
        std::snprintf(text, sizeof text, "%8.2f KB", bytes / DISK_KIB);
    else
        std::snprintf(text, sizeof text, "%10" PRId64 " Bytes", static_cast<int64_t>(freeBytes));
    return text;
}

} // namespace

std::u16string FormatDiskLine(const std::u16string& root, uint64_t freeBytes) {
    std::u16string line = root + u" " + Widen(FreeSpaceText(freeBytes).c_str());
    if (line.size() > DISK_LINE_CHARS - 1)
        line.resize(DISK_LINE_CHARS - 1);
    return line;
}

bool IsLowDiskSpace(uint64_t freeBytes) {
    return freeBytes < DISK_GIB;
}

bool CacheOnDrive(const std::u16string& root, const std::u16string& cachePath) {
    return root.size() >= 2 && cachePath.size() >= 2 && root.compare(0, 2, cachePath, 0, 2) == 0;
}
