#include "platform/regular_file.h"

#include <windows.h>
#include <io.h>

#include <QFile>

namespace kinorell::platform {

namespace {

const QString kNotRegular = QStringLiteral("not a regular file");

} // namespace

// A folder's listing holds no FIFOs or devices on Windows, but a name given by hand can still
// reach one (CON, NUL, COM1 and the like name a device in any folder; \\.\pipe\... a pipe): the
// attributes show folders, and the opened file's type shows the rest.
bool isRegularFile(const QString& path) {
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool openRegularFile(QFile& file, const QString& path, QString* error) {
    if (!isRegularFile(path)) {
        *error = QFile::exists(path) ? kNotRegular : QStringLiteral("No such file or directory");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    // Opening a device does not wait, reading from it would: what was opened is looked at before
    // anything is read.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        file.close();
        *error = kNotRegular;
        return false;
    }
    return true;
}

} // namespace kinorell::platform
