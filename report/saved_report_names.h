// Names of the reports kept after a failed upload, and which of them to delete so that only
// the newest stay. Platform-free.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "results/log_text.h"

constexpr size_t SAVED_REPORTS_KEPT = 20;

// "menduro-report-YYYYMMDD-HHMMSS.txt" for the first copy of a second, with "-2", "-3"...
// before ".txt" for the copies after it.
std::u16string SavedReportName(const LogTime& time, unsigned copy);

// The names among `names` to delete so that the `keep` newest reports stay. Only names this
// program gives count; any other file is left alone. Newest means the latest time in the
// name, then the highest copy number.
std::vector<std::u16string> SavedReportsToDelete(const std::vector<std::u16string>& names,
                                                 size_t keep);
