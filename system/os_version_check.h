// The operating system version check, first of every run.
#pragma once

// The major Windows version; 0 until read. Readers take one branch from 6 on, another below.
extern unsigned OsMajorVersion;

// Shows the Windows version in the "系统版本" row and records OsMajorVersion.
void CheckOsVersion();
