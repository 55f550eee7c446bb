// The lock on Linux: flock() on a descriptor kept open. Such a lock belongs to the open file and
// ends with its last descriptor, also when the process is killed.
#include "platform/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kinorell::platform {
namespace {

class LinuxFileLock final : public FileLock {
public:
    explicit LinuxFileLock(int fd)
        : m_fd(fd) {}
    ~LinuxFileLock() override { ::close(m_fd); }
    LinuxFileLock(const LinuxFileLock&) = delete;
    LinuxFileLock& operator=(const LinuxFileLock&) = delete;

private:
    int m_fd;
};

} // namespace

FileLock::Result FileLock::acquire(const QString& path, std::unique_ptr<FileLock>* lock,
                                   QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("it is not a regular file");
        ::close(fd);
        return Result::Failed;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) {
            return Result::HeldElsewhere;
        }
        *error = QString::fromLocal8Bit(std::strerror(cause));
        return Result::Failed;
    }
    *lock = std::make_unique<LinuxFileLock>(fd);
    return Result::Locked;
}

} // namespace kinorell::platform
