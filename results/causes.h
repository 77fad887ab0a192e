// What a run found, as causes: each check names the cause of its row's verdict where it decides
// that verdict, and the advice a row shows and the run's headline follow from the causes alone.
// The texts stand in one table here. Platform-free.
#pragma once

#include <string>

// Listed from the most important down: the headline names the first cause the run found.
enum RowCause : int {
    CAUSE_NONE, // the row passed, or the run set no verdict
    CAUSE_PLAYER_NOT_INSTALLED,
    // Found across rows by the headline, never set on a row.
    CAUSE_NO_NETWORK,  // the list download and every name look-up failed
    CAUSE_UDP_BLOCKED, // every center and user server silent, names and the list fine
    CAUSE_SERVICE_NOT_RUNNING,
    CAUSE_LIST_DOWNLOAD_FAILED,
    CAUSE_CENTER_SILENT, // no center server answered anything
    CAUSE_USER_SILENT,   // no user server answered anything
    CAUSE_LIST_EMPTY,    // the list was downloaded but named no server of the row's kind
    CAUSE_SERVICE_UNREACHABLE,
    CAUSE_SERVICE_TABLE_UNUSABLE,
    CAUSE_CACHE_NOT_WRITABLE, // and its repair failed
    CAUSE_CACHE_NOT_A_PLACE,  // not writable, where no cache belongs: not repaired
    CAUSE_CACHE_RECREATED,    // not writable, created again by the repair
    CAUSE_CACHE_DISK_LOW,
    CAUSE_PLAYER_EXE_MISSING,
    CAUSE_CENTER_FAILED, // some center servers failed, and at least one answered something
    CAUSE_USER_FAILED,
    CAUSE_CACHE_PATH_UNSET,
    CAUSE_CONFIG_TOO_LARGE,
    CAUSE_CONFIG_UNREADABLE,
    CAUSE_PROVIDERS_UNCHECKED,
    CAUSE_PROVIDER_CATALOGUE_UNREADABLE,
    CAUSE_SECURITY_CENTER_UNREACHABLE,
    CAUSE_OS_VERSION_UNREADABLE,
    CAUSE_DRIVES_UNREADABLE,
    CAUSE_COUNT
};

struct CauseText {
    const char* id;          // stable ASCII name, for scripts reading the JSON
    const char16_t* problem; // what the run found, in a few words
    const char16_t* advice;  // what the user can do; empty where there is nothing to do
};

// The table's entry of a cause; CAUSE_NONE and values outside the table give empty texts.
const CauseText& TextOfCause(RowCause cause);

// The cause and the next step as a row shows them at the top of "详情" and in its tooltip:
// "原因：…" CR LF "建议：…" ("无需处理" where there is nothing to do). Empty for CAUSE_NONE.
std::u16string AdviceDisplay(RowCause cause);
