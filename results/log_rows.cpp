// Mapping between result rows and list items.
#include "results/log_rows.h"

namespace {
constexpr int LAST_UPPER_ROW = ROW_USER; // rows 1 to 7: items 1 to 7
constexpr int LOWER_ROW_ITEM_OFFSET = 2; // rows 8 to 11: items 10 to 13

const char* const ROW_NAMES[] = {
    "",
    "player_version",
    "install_dir",
    "cache_dir",
    "service_alive",
    "service_talk",
    "center_servers",
    "user_servers",
    "os_version",
    "disk_space",
    "layered_providers",
    "security_software",
};
} // namespace

int ItemOfRow(int row) {
    if (row >= ROW_VERSION && row <= LAST_UPPER_ROW)
        return row;
    if (row >= ROW_OS && row <= ROW_SECURITY)
        return row + LOWER_ROW_ITEM_OFFSET;
    return -1;
}

int RowOfItem(int item) {
    if (item >= ROW_VERSION && item <= LAST_UPPER_ROW)
        return item;
    // Compared before the offset is taken away, which could overflow far below the rows.
    if (item >= ROW_OS + LOWER_ROW_ITEM_OFFSET && item <= ROW_SECURITY + LOWER_ROW_ITEM_OFFSET)
        return item - LOWER_ROW_ITEM_OFFSET;
    return ROW_NONE;
}

const char* RowName(int row) {
    return row >= ROW_VERSION && row <= ROW_SECURITY ? ROW_NAMES[row] : "";
}
