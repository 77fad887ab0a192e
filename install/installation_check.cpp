// The installation check: install directory, version and cache directory of both player
// generations, with the repair of a missing cache directory.
#include "install/installation_check.h"

#include "install/cache_directory.h"
#include "install/cache_place.h"
#include "install/installation_discovery.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <mutex>

namespace {

// The cache directories found, indexed by PlayerGeneration. The worker of a run writes them
// and the next run's worker may start while a replaced one still runs: each change is made
// under the lock, and only while the run is current.
std::mutex CachePathLock;
std::wstring CachePaths[3];

constexpr wchar_t SEPARATOR[] = L"-------------------------------------\r\n";

// What one call found over both generations.
struct InstallationFindings {
    bool installed;
    bool versionMissing;  // an installed generation's executable version could not be read
    bool cacheWritable;   // a cache directory passed its first write test
    bool cacheRepaired;   // a re-created cache directory passed the second test
    bool repairFailed;    // a repair was tried and did not make a directory writable
    RowCause configCause; // why a configuration file could not be read, if one could not
};

void RecordCachePath(PlayerGeneration generation, const std::wstring& cacheDir) {
    std::lock_guard<std::mutex> hold(CachePathLock);
    if (RunIsCurrent())
        CachePaths[generation] = cacheDir;
}

void ForgetCachePaths() {
    std::lock_guard<std::mutex> hold(CachePathLock);
    if (!RunIsCurrent())
        return;
    for (std::wstring& path : CachePaths)
        path.clear();
}

const wchar_t* ExecutableOf(PlayerGeneration generation) {
    return generation == GENERATION_V2 ? L"\\orvaneplayerbrowser.exe" : L"\\OrvanePlayer.exe";
}

// The version row passes only on a version that was read: an executable that is missing
// from its folder, or has no version, is no installation that works.
void LogVersion(PlayerGeneration generation, const std::wstring& installDir,
                InstallationFindings& findings) {
    const wchar_t* label = GenerationLabel(generation);
    const std::wstring exePath = installDir + ExecutableOf(generation);
    FileVersion version = {0, 0, 0, 0};
    if (GetExeFileVersion(exePath, version)) {
        WriteLog(0, ROW_VERSION, L"%s 版本: %u.%u.%u.%u\r\n", label,
                 static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor),
                 static_cast<unsigned>(version.build), static_cast<unsigned>(version.revision));
        return;
    }
    findings.versionMissing = true;
    const DWORD attributes = GetFileAttributesW(exePath.c_str());
    const bool present =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    WriteLog(3, ROW_VERSION,
             present ? L"%s 主程序没有版本信息: %s\r\n" : L"%s 主程序不存在: %s\r\n", label,
             EscapeControlChars(exePath).c_str());
}

void RepairCacheDir(PlayerGeneration generation, const std::wstring& cacheDir,
                    InstallationFindings& findings) {
    switch (RecreateCacheDir(cacheDir)) {
    case CACHE_REPAIRED: findings.cacheRepaired = true; break;
    case CACHE_REPAIR_FAILED: findings.repairFailed = true; break;
    case CACHE_NOT_A_PLACE:
        WriteLog(3, ROW_CACHE_DIR, L"%s 缓存路径: %s 不是存放缓存的位置, 未修复\r\n",
                 GenerationLabel(generation), EscapeControlChars(cacheDir).c_str());
        break;
    case CACHE_RUN_REPLACED: break;
    }
}

void CheckCacheDir(PlayerGeneration generation, InstallationFindings& findings) {
    std::wstring cacheDir;
    std::wstring configFile;
    const wchar_t* label = GenerationLabel(generation);
    unsigned error = 0;
    const CacheDirLookup lookup = FindCacheDir(generation, cacheDir, configFile, error);
    if (lookup == CONFIG_TOO_LARGE) {
        findings.configCause = CAUSE_CONFIG_TOO_LARGE;
        WriteLog(3, ROW_CACHE_DIR, L"%s 配置文件: %s(大于1MB, 不能读取)\r\n", label,
                 EscapeControlChars(configFile).c_str());
    } else if (lookup == CONFIG_UNREADABLE) {
        findings.configCause = CAUSE_CONFIG_UNREADABLE;
        WriteLog(3, ROW_CACHE_DIR, L"%s 配置文件: %s(无法读取, errorcode=%u)\r\n", label,
                 EscapeControlChars(configFile).c_str(), error);
    }
    if (lookup != CACHE_DIR_FOUND)
        return;
    const std::wstring shown = EscapeControlChars(cacheDir);
    // An empty, relative or malformed value names no folder: testing it would test whatever
    // folder the program happens to run in.
    if (!IsFullCachePath(std::u16string(cacheDir.begin(), cacheDir.end()))) {
        WriteLog(3, ROW_CACHE_DIR, L"%s 缓存路径: \"%s\" 不是完整路径, 未检测\r\n", label,
                 shown.c_str());
        return;
    }
    RecordCachePath(generation, cacheDir);
    if (TestDirWritable(cacheDir)) {
        findings.cacheWritable = true;
        WriteLog(0, ROW_CACHE_DIR, L"%s 缓存路径: %s(可写)\r\n", label, shown.c_str());
        return;
    }
    WriteLog(3, ROW_CACHE_DIR, L"%s 缓存路径: %s(不可写)\r\n", label, shown.c_str());
    RepairCacheDir(generation, cacheDir, findings);
}

void CheckGeneration(PlayerGeneration generation, InstallationFindings& findings) {
    std::wstring installDir;
    if (!FindInstallDir(generation, installDir))
        return;
    findings.installed = true;
    WriteLog(0, ROW_INSTALL_DIR, L"%s 安装路径: %s\r\n", GenerationLabel(generation),
             EscapeControlChars(installDir).c_str());
    LogVersion(generation, installDir, findings);
    CheckCacheDir(generation, findings);
}

// The cache row of an installation whose cache directories were all tested.
void SetTestedCacheRow(const InstallationFindings& findings) {
    if (findings.cacheWritable) {
        // A generation whose configuration nobody could read was not checked at all.
        if (findings.configCause != CAUSE_NONE)
            SetRowVerdict(ROW_CACHE_DIR, L"提示", findings.configCause);
        else
            SetRowVerdict(ROW_CACHE_DIR, L"通过", CAUSE_NONE);
        SetRowCell(ROW_CACHE_DIR, CELL_DETAILS, L"详情");
        return;
    }
    // Without a repair tried, the only cache directories lie where no cache belongs.
    const bool tried = findings.cacheRepaired || findings.repairFailed;
    SetRowVerdict(ROW_CACHE_DIR, L"未通过",
                  findings.cacheRepaired ? CAUSE_CACHE_RECREATED
                  : tried                ? CAUSE_CACHE_NOT_WRITABLE
                                         : CAUSE_CACHE_NOT_A_PLACE);
    SetRowCell(ROW_CACHE_DIR, CELL_DETAILS, L"详情");
    WriteLog(0, ROW_CACHE_DIR, L"缓存目录不可写！- %s\r\n",
             findings.cacheRepaired ? L"修复成功"
             : tried                ? L"修复失败"
                                    : L"未修复");
    SetRowCell(ROW_CACHE_DIR, CELL_REPAIR,
               findings.cacheRepaired ? L"已修复"
               : tried                ? L"修复失败"
                                      : L"未修复");
}

void SetInstallationRows(const InstallationFindings& findings) {
    if (!findings.installed) {
        SetRowVerdict(ROW_VERSION, L"未通过", CAUSE_PLAYER_NOT_INSTALLED);
        WriteLog(3, ROW_VERSION, L"没有任何影音安装在此机器上\r\n");
        return;
    }
    if (findings.versionMissing)
        SetRowVerdict(ROW_VERSION, L"未通过", CAUSE_PLAYER_EXE_MISSING);
    else
        SetRowVerdict(ROW_VERSION, L"通过", CAUSE_NONE);
    SetRowVerdict(ROW_INSTALL_DIR, L"通过", CAUSE_NONE);
    for (const int row : {ROW_VERSION, ROW_INSTALL_DIR})
        SetRowCell(row, CELL_DETAILS, L"详情");
    // The repair word is this run's alone: a run that did not repair leaves the cell empty.
    SetRowCell(ROW_CACHE_DIR, CELL_REPAIR, L"");
    if (!PlayerCachePath(GENERATION_V1).empty() || !PlayerCachePath(GENERATION_V2).empty()) {
        SetTestedCacheRow(findings);
        return;
    }
    // No cache directory to test: a configuration file nobody could read left the check
    // undone; else the player has not set one yet.
    if (findings.configCause != CAUSE_NONE) {
        SetRowVerdict(ROW_CACHE_DIR, L"无法检测", findings.configCause);
    } else {
        WriteLog(3, ROW_CACHE_DIR, L"缓存路径未创建\r\n");
        SetRowVerdict(ROW_CACHE_DIR, L"提示", CAUSE_CACHE_PATH_UNSET);
    }
    SetRowCell(ROW_CACHE_DIR, CELL_DETAILS, L"详情");
}

} // namespace

void CheckInstallation() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测安装信息...\r\n");
    WriteLog(0, ROW_NONE, SEPARATOR);
    NoteCheckStarted({ROW_VERSION, ROW_INSTALL_DIR, ROW_CACHE_DIR});
    // Only what this run finds counts, for this check and for the disk check after it.
    ForgetCachePaths();
    InstallationFindings findings = {};
    for (const PlayerGeneration generation : {GENERATION_V2, GENERATION_V1}) {
        if (!RunIsCurrent())
            return;
        CheckGeneration(generation, findings);
    }
    if (!RunIsCurrent())
        return;
    SetInstallationRows(findings);
    WriteLog(0, ROW_NONE, SEPARATOR);
    WriteLog(LOG_STAMP, ROW_NONE, L"安装信息检测完成\r\n\r\n");
}

std::wstring PlayerCachePath(int generation) {
    std::lock_guard<std::mutex> hold(CachePathLock);
    return generation == GENERATION_V1 || generation == GENERATION_V2 ? CachePaths[generation]
                                                                      : std::wstring();
}
