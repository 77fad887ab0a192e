// Writing a whole file at once.
#include "base/whole_file.h"

#include <windows.h>

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    // Share mode 0 keeps other openers out while the file is written; CREATE_ALWAYS empties an
    // existing file first.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure, and the flush comes before the handle closes.
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}
