// Plain files on Linux: the name is looked at with lstat() before anything is opened (so no device
// or FIFO is ever opened), then opened with O_NOFOLLOW and O_NONBLOCK, and what was opened is
// looked at again through the descriptor, as the name may have been swapped in between.
#include "platform/plain_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kinorell::platform {
namespace {

using Kind = FileOutcome::Kind;

FileOutcome done() {
    return {Kind::Done, {}};
}

FileOutcome failed(int error) {
    return {Kind::Failed, QString::fromLocal8Bit(std::strerror(error))};
}

FileOutcome refused(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return {Kind::Refused, QStringLiteral("it is a symbolic link")};
    }
    if (!S_ISREG(info.st_mode)) {
        return {Kind::Refused, QStringLiteral("it is not a regular file")};
    }
    return {Kind::Refused, QStringLiteral("it has another name (a hard link)")};
}

bool isPlain(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

/// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    /// Closes it now, reporting the system's verdict (a delayed write error shows here).
    int close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

/// Opens `native`, which lstat() found to be `before`, and checks that the descriptor is the same
/// plain file. Returns the descriptor, or -1 with `outcome` set.
int openChecked(const QByteArray& native, int flags, const struct stat& before,
                FileOutcome& outcome) {
    const int fd =
        ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) { // a link was put there since
            outcome = {Kind::Refused, QStringLiteral("it is a symbolic link")};
        } else if (errno == ENXIO) { // a FIFO without a reader was
            outcome = {Kind::Refused, QStringLiteral("it is not a regular file")};
        } else {
            outcome = failed(errno);
        }
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !isPlain(opened) || opened.st_ino != before.st_ino ||
        opened.st_dev != before.st_dev) {
        outcome = refused(opened);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes, int* error) {
    const char* data = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

FileOutcome readPlainFile(const QString& path, std::int64_t maxSize, QByteArray* contents) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0) {
        return errno == ENOENT ? FileOutcome{Kind::Missing, {}} : failed(errno);
    }
    if (!isPlain(before)) {
        return refused(before);
    }
    FileOutcome outcome;
    Descriptor fd(openChecked(native, O_RDONLY, before, outcome));
    if (fd.get() < 0) {
        return outcome;
    }
    // Read by what arrives, never by the size the name claimed a moment ago.
    QByteArray bytes;
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failed(errno);
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + got > maxSize) {
            return {Kind::Failed, QStringLiteral("it is larger than %1 bytes").arg(maxSize)};
        }
        bytes.append(buffer, got);
    }
    *contents = std::move(bytes);
    return done();
}

FileOutcome appendToPlainFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    int fd = -1;
    if (::lstat(native.constData(), &before) == 0) {
        if (!isPlain(before)) {
            return refused(before);
        }
        FileOutcome outcome;
        fd = openChecked(native, O_WRONLY | O_APPEND, before, outcome);
        if (fd < 0) {
            return outcome;
        }
    } else if (errno == ENOENT) {
        // A new file; O_EXCL fails rather than open whatever appeared under the name meanwhile.
        fd = ::open(native.constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0666);
        if (fd < 0) {
            return errno == EEXIST
                       ? FileOutcome{Kind::Refused, QStringLiteral("it was replaced while opened")}
                       : failed(errno);
        }
    } else {
        return failed(errno);
    }
    Descriptor file(fd);
    int error = 0;
    if (!writeAll(file.get(), bytes, &error)) {
        return failed(error);
    }
    if (file.close() != 0) {
        return failed(errno);
    }
    return done();
}

FileOutcome replacePlainFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    const bool exists = ::lstat(native.constData(), &before) == 0;
    if (!exists && errno != ENOENT) {
        return failed(errno);
    }
    if (exists && !isPlain(before)) {
        return refused(before);
    }
    QByteArray temporary = native + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return failed(errno);
    }
    int error = 0;
    const bool written = (!exists || ::fchmod(file.get(), before.st_mode & 07777) == 0) &&
                         writeAll(file.get(), bytes, &error) && ::fsync(file.get()) == 0;
    if (!written) {
        if (error == 0) {
            error = errno;
        }
        ::unlink(temporary.constData());
        return failed(error);
    }
    // rename() replaces the name itself: whatever may have been put there meanwhile, even a
    // link, is replaced and never written through.
    if (file.close() != 0 || ::rename(temporary.constData(), native.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return failed(error);
    }
    return done();
}

} // namespace kinorell::platform
