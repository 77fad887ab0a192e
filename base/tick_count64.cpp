// Windows XP has no GetTickCount64, yet the statically linked thread library of the C++
// run-time (winpthreads) imports it, and one missing import keeps the whole program from
// starting. This file defines the import slot itself, so the linker takes no import from
// kernel32, and serves the call from GetTickCount.
#include <windows.h>

namespace {

volatile LONG Busy;
DWORD LastTick;
DWORD Wraps;

// Counts the wraps of the 32-bit tick it sees. The thread library only measures time-outs
// with it, so a wrap that passes between two calls more than 49 days apart does no harm.
ULONGLONG WINAPI TickCount64() {
    while (InterlockedExchange(&Busy, 1))
        Sleep(0);
    const DWORD now = GetTickCount();
    if (now < LastTick)
        ++Wraps;
    LastTick = now;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(Wraps) << 32) | now;
    InterlockedExchange(&Busy, 0);
    return ticks;
}

} // namespace

#ifdef _WIN64
#define IMPORT_SLOT "__imp_GetTickCount64"
#else
#define IMPORT_SLOT "__imp__GetTickCount64@0"
#endif
extern "C" ULONGLONG(WINAPI* const ImportedTickCount64)() __asm__(IMPORT_SLOT);
extern "C" ULONGLONG(WINAPI* const ImportedTickCount64)() = TickCount64;
