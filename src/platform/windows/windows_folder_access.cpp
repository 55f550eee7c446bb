#include "platform/folder_access.h"

#include <windows.h>
#include <string>

#include <QDir>

namespace kinorell::platform {

bool canCreateFilesIn(const QString& folder) {
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // A name of this process's own, and a file that goes with its handle: nothing is left behind,
    // whatever happens to the process.
    const std::wstring probe =
        native + L"\\.kinorell-write-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

} // namespace kinorell::platform
