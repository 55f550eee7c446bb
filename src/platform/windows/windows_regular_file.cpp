#include "platform/regular_file.h"

#include <windows.h>

#include <QFile>

namespace kinorell::platform {

// Windows keeps no FIFOs or devices among a folder's files; a folder or a missing name is what
// there is to refuse.
bool isRegularFile(const QString& path) {
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool openRegularFile(QFile& file, const QString& path, QString* error) {
    if (!isRegularFile(path)) {
        *error = QFile::exists(path) ? QStringLiteral("not a regular file")
                                     : QStringLiteral("No such file or directory");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kinorell::platform
