// Names of the reports kept after a failed upload, and which of them to delete so that only
// the newest stay. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "results/log_text.h"

constexpr size_t SAVED_REPORTS_KEPT = 20;

// "menduro-report-YYYYMMDD-HHMMSS.txt" for the first copy of a second, with "-2", "-3"...
// before ".txt" for the copies after it.
std::u16string SavedReportName(const LogTime& time, unsigned copy);

// A saved report as its folder lists it.
struct SavedReportFile {
    std::u16string name;
    uint64_t writeTime; // when it was last written, in the file system's 100-ns ticks
};

// The names among `files` to delete so that the `keep` newest reports stay, `justSaved` (the
// report this save wrote) always among them. Only names this program gives count; any other
// file is left alone. Newest means the latest write time, then the latest time in the name,
// then the highest copy number: the name holds the local time, which a move to another time
// zone puts out of order. A report written after the one just saved was dated by a clock set
// ahead: it counts as older than every other.
std::vector<std::u16string> SavedReportsToDelete(const std::vector<SavedReportFile>& files,
                                                 size_t keep, const std::u16string& justSaved);
