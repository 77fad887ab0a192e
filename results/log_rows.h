// Flags of the log sink, the result rows that log lines are tagged with and the cells of a row.
// Shared by the platform-free core and the Windows code, so it includes no Windows header.
#pragma once

// Bits of the WriteLog flags word; every other bit has no effect.
constexpr unsigned LOG_STAMP = 0x10;   // prefix the local time and show the line in the status bar
constexpr unsigned LOG_SEND = 0x20;    // assemble and upload the report after the line
constexpr unsigned LOG_MASK_IP = 0x40; // display the first dotted address as a.xxx.xxx.d

// Row ids: the result rows of the list, in list order. A line tagged with a row other than
// ROW_NONE is kept for the report.
enum LogRow : int {
    ROW_NONE = 0,
    ROW_VERSION = 1,       // 当前版本
    ROW_INSTALL_DIR = 2,   // 安装目录
    ROW_CACHE_DIR = 3,     // 缓存目录
    ROW_SERVICE_ALIVE = 4, // 后台存活
    ROW_SERVICE_TALK = 5,  // 后台通讯
    ROW_CENTER = 6,        // 中心服务器
    ROW_USER = 7,          // 用户服务器
    ROW_OS = 8,            // 系统版本
    ROW_DISK = 9,          // 磁盘空间
    ROW_LSP = 10,          // LSP劫持
    ROW_SECURITY = 11,     // 安全软件
    ROW_DNS = 12,          // name resolution: kept for the report, shown in no row
};

// The cells of a row, by their column in the list: its fixed texts, then the cells that the
// checks write.
constexpr int CELL_NAME = 0;
constexpr int CELL_IMPORTANCE = 1;
constexpr int CELL_RESULT = 2;
constexpr int CELL_DETAILS = 3;
constexpr int CELL_REPAIR = 4;

// Rows 1 to 7 sit at the list item of the same index; rows 8 to 11 two items further down,
// below the spacer and the second caption. Returns -1 for a row without an item.
int ItemOfRow(int row);

// The inverse: the row shown at a list item, ROW_NONE for captions and the spacer.
int RowOfItem(int item);

// The row's stable ASCII name for scripts ("player_version", "cache_dir"...); empty for a row
// without an item.
const char* RowName(int row);
