// The disk space check: free space of every fixed drive, and a warning on the cache
// directory row when a player cache directory lies on a drive with less than 1 GiB free.
#pragma once

// Logs one line per fixed drive under "磁盘空间" and marks "缓存目录" with "警示" for a
// cache directory on a short drive. Runs on the check run's worker thread.
void CheckDiskSpace();
