// The "加密" and "解密" commands: an RC4 copy of any chosen file below 1 MiB.
#include "report/file_crypt.h"

#include "base/rc4_crypt.h"

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

namespace {

// Compared with >=, so the largest file accepted is 1,048,575 bytes.
constexpr DWORD MAX_FILE_BYTES = 1024 * 1024; // files of this size or more are left alone

std::wstring ChooseFile() {
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    // One filter whose text and pattern are both "*.*", ended by the double zero the dialog needs.
    dialog.lpstrFilter = L"*.*\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_FILEMUSTEXIST;
    // Cancel or a dialog error gives an empty path, which TransformFile treats as nothing to do.
    if (!GetOpenFileNameW(&dialog))
        return {};
    return path;
}

bool ReadSmallFile(HANDLE file, std::vector<uint8_t>* data) {
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // A nonzero high part means 4 GiB or more; both that and a failed size query are refused.
    if (size == INVALID_FILE_SIZE || high != 0 || size >= MAX_FILE_BYTES)
        return false;
    data->resize(size);
    if (size == 0)
        return true;
    DWORD read = 0;
    // Succeeds only if every byte came in one ReadFile call.
    return ReadFile(file, data->data(), size, &read, nullptr) && read == size;
}

void WriteNewFile(const std::wstring& path, const std::vector<uint8_t>& data) {
    // CREATE_ALWAYS replaces an earlier output of the same name.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

void TransformFile(TransformMode mode) {
    const std::wstring chosen = ChooseFile();
    if (chosen.empty())
        return;
    // "notes.txt" becomes "notes.txt.en" or "notes.txt.de"; the mode picks only this suffix, since
    // the same Rc4Crypt call serves both.
    const std::wstring output = chosen + (mode == TRANSFORM_ENCRYPT ? L".en" : L".de");
    HANDLE file = CreateFileW(chosen.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::vector<uint8_t> data;
    if (ReadSmallFile(file, &data) && Rc4Crypt(data.data(), data.size()))
        WriteNewFile(output, data);
    CloseHandle(file);
}
