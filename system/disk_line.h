// The free-space line of one drive and the low-space rule for the player's cache
// directories. Platform-free: the disk space check measures, this file words the result.
#pragma once

#include <cstdint>
#include <string>

constexpr uint64_t DISK_KIB = 1024;
constexpr uint64_t DISK_MIB = DISK_KIB * 1024;
constexpr uint64_t DISK_GIB = DISK_MIB * 1024;
constexpr size_t DISK_LINE_CHARS = 128; // line buffer, terminator included

// "<root> <free>" in the largest unit the free space strictly exceeds: GB, MB and KB with
// two decimals right-aligned in eight places, otherwise the byte count in ten places.
// Cut to DISK_LINE_CHARS - 1 characters.
std::u16string FormatDiskLine(const std::u16string& root, uint64_t freeBytes);

// Less than 1 GiB free: a cache directory on that drive is short of space.
bool IsLowDiskSpace(uint64_t freeBytes);

// True when the cache path starts with the drive letter and colon of the root, compared
// exactly (a lower-case letter does not match the upper-case root). An empty path or a
// path shorter than two characters never matches.
bool CacheOnDrive(const std::u16string& root, const std::u16string& cachePath);
