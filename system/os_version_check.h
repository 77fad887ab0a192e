// The operating system version check, first of every run.
#pragma once

#include <atomic>

// The major Windows version; 0 until read. Readers take one branch from 6 on, another below.
// Read by the window thread too; a replaced run's worker does not write it.
extern std::atomic<unsigned> OsMajorVersion;

// Shows the Windows version in the "系统版本" row and records OsMajorVersion.
void CheckOsVersion();
