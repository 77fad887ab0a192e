// The "保存报告" command: the report of the last ended run, saved where the user chooses, so
// that it can reach support another way.
#include "report/save_report_command.h"

#include "app/main_window.h"
#include "report/report_file.h"
#include "report/report_sending.h"
#include "run/check_run.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>

namespace {

constexpr wchar_t TITLE[] = L"保存报告";

// Empty when the system cannot give the folder; the dialog then starts where it chooses.
std::wstring DocumentsFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PERSONAL, FALSE))
        return {};
    return folder;
}

// The chosen path, or empty when the user cancels.
std::wstring ChooseReportPath() {
    const std::wstring folder = DocumentsFolder();
    wchar_t path[MAX_PATH] = {};
    lstrcpynW(path, FreeReportName(folder).c_str(), MAX_PATH);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = MainWindow;
    // Display text and pattern, each ended by NUL; the literal's own terminator adds the NUL that
    // ends the list.
    dialog.lpstrFilter = L"文本文件 (*.txt)\0*.txt\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = L"txt";
    // OFN_OVERWRITEPROMPT asks before a file is replaced; OFN_NOCHANGEDIR leaves the process's
    // current directory as it was.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancel and a dialog error both return false and give an empty path, so nothing is saved.
    if (!GetSaveFileNameW(&dialog))
        return {};
    return path;
}

void ShowSaveError(const std::wstring& path, unsigned long error) {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the pointer passed as the
    // buffer; text stays null when the code has no message, and the number is shown instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = path + L"\r\n\r\n";
    message += text ? text : L"";
    if (!text)
        message += L"Error " + std::to_wstring(error);
    LocalFree(text);
    MessageBoxW(MainWindow, message.c_str(), TITLE, MB_OK | MB_ICONERROR);
}

} // namespace

void SaveReportAs() {
    if (!AnyRunEnded() || RunInProgress())
        return;
    const std::wstring path = ChooseReportPath();
    if (path.empty())
        return;
    size_t bytes = 0;
    // Assembled after the dialog closes, so it holds the feedback fields as they are then; the
    // heap block is freed whether or not the write succeeded.
    uint8_t* report = AssembleCurrentReport(&bytes);
    const unsigned long error =
        report ? WriteReportFile(path, report, bytes) : ERROR_NOT_ENOUGH_MEMORY;
    if (report)
        HeapFree(GetProcessHeap(), 0, report);
    if (error != ERROR_SUCCESS)
        ShowSaveError(path, error);
}
