#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kinorell::platform {
namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString kNotRegular = QStringLiteral("not a regular file");

} // namespace

bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool openRegularFile(QFile& file, const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened, so that no device is even opened; and again after, through
    // the descriptor, as the name may have been swapped in between.
    struct stat before {};
    if (::stat(native.constData(), &before) != 0) {
        *error = systemError(errno);
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        *error = kNotRegular;
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        *error = kNotRegular;
        ::close(fd);
        return false;
    }
    // A regular file never waits; plain blocking reads are what the reader expects.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace kinorell::platform
