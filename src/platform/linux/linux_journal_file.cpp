#include "platform/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace kinorell::platform {

namespace {

void setError(QString* error, int code) {
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(code));
    }
}

/// Writes all `size` bytes of `data` through `writeSome(from, count, done)`, going on after an
/// interruption or a short write. False, with the system's reason, once the system writes no more.
template <typename WriteSome>
bool writeAll(const char* data, std::int64_t size, QString* error, WriteSome writeSome) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t written = writeSome(data + done, std::size_t(size - done), done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            setError(error, errno);
            return false;
        }
        if (written == 0) {
            setError(error, ENOSPC);
            return false;
        }
        done += written;
    }
    return true;
}

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

/// Pushes the names of the folder of `path` to the disk.
bool syncFolderOf(const QString& path, QString* error) {
    const QByteArray folder = nativeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return false;
    }
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int code = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their names are safe by other means.
    if (result != 0 && code != EINVAL && code != EROFS) {
        setError(error, code);
        return false;
    }
    return true;
}

class LinuxJournalFile final : public JournalFile {
public:
    explicit LinuxJournalFile(int fd)
        : m_fd(fd) {}
    ~LinuxJournalFile() override { ::close(m_fd); }
    LinuxJournalFile(const LinuxJournalFile&) = delete;
    LinuxJournalFile& operator=(const LinuxJournalFile&) = delete;

    bool append(const char* data, std::int64_t size, QString* error) override {
        return writeAll(data, size, error,
                        [this](const char* from, std::size_t count, std::int64_t) {
                            return ::write(m_fd, from, count);
                        });
    }

    bool writeAt(std::int64_t offset, const char* data, std::int64_t size,
                 QString* error) override {
        return writeAll(data, size, error,
                        [this, offset](const char* from, std::size_t count, std::int64_t done) {
                            return ::pwrite(m_fd, from, count, off_t(offset + done));
                        });
    }

    std::int64_t readAt(std::int64_t offset, char* data, std::int64_t size,
                        QString* error) override {
        ssize_t got;
        do {
            got = ::pread(m_fd, data, std::size_t(size), off_t(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            setError(error, errno);
        }
        return got;
    }

    [[nodiscard]] std::int64_t size() const override {
        struct stat info {};
        return ::fstat(m_fd, &info) == 0 ? std::int64_t(info.st_size) : -1;
    }

    bool truncate(std::int64_t size, QString* error) override {
        if (::ftruncate(m_fd, off_t(size)) != 0) {
            setError(error, errno);
            return false;
        }
        return true;
    }

    bool sync(QString* error) override {
        int result;
        do {
            result = ::fdatasync(m_fd);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            setError(error, errno);
            return false;
        }
        return true;
    }

    bool syncName(const QString& path, QString* error) override {
        return syncFolderOf(path, error);
    }

    [[nodiscard]] bool isAt(const QString& path) const override {
        struct stat open {};
        struct stat named {};
        return ::fstat(m_fd, &open) == 0 && open.st_nlink > 0 &&
               ::lstat(nativeName(path).constData(), &named) == 0 && open.st_dev == named.st_dev &&
               open.st_ino == named.st_ino;
    }

    bool rename(const QString& from, const QString& to, Replace replace, QString* error) override {
        const QByteArray source = nativeName(from);
        const QByteArray target = nativeName(to);
        int result;
        if (replace == Replace::Yes) {
            result = ::rename(source.constData(), target.constData());
        } else {
            result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                                 RENAME_NOREPLACE);
            if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the flag: a second name that may not exist yet, then the
                // first one goes.
                result = ::link(source.constData(), target.constData());
                if (result == 0) {
                    ::unlink(source.constData());
                }
            }
        }
        if (result != 0) {
            setError(error, errno);
            return false;
        }
        QString ignored;
        syncFolderOf(to, &ignored);
        return true;
    }

private:
    int m_fd;
};

// An flock() lock belongs to the open file and ends with its last descriptor, also when the
// process is killed.
bool lock(int fd, bool* lockedElsewhere, QString* error) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    const int code = errno;
    if (lockedElsewhere) {
        *lockedElsewhere = code == EWOULDBLOCK;
    }
    setError(error, code);
    return false;
}

const QString kNotPlain = QStringLiteral("it is a link or not a regular file of one link");

std::unique_ptr<JournalFile> open(const QString& path, int flags, bool* lockedElsewhere,
                                  QString* error) {
    const QByteArray name = nativeName(path);
    int fd;
    // Never through a link, and never waiting: a FIFO would otherwise hold the open.
    do {
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP && error) {
            *error = kNotPlain;
        } else {
            setError(error, errno);
        }
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        if (error) {
            *error = kNotPlain;
        }
        ::close(fd);
        return nullptr;
    }
    // A regular file never waits; plain blocking writes are what the journal expects.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    if (!lock(fd, lockedElsewhere, error)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LinuxJournalFile>(fd);
}

} // namespace

std::unique_ptr<JournalFile> JournalFile::createNew(const QString& path, QString* error) {
    return open(path, O_RDWR | O_CREAT | O_EXCL, nullptr, error);
}

std::unique_ptr<JournalFile> JournalFile::openExisting(const QString& path, bool* lockedElsewhere,
                                                       QString* error) {
    if (lockedElsewhere) {
        *lockedElsewhere = false;
    }
    return open(path, O_RDWR, lockedElsewhere, error);
}

} // namespace kinorell::platform
