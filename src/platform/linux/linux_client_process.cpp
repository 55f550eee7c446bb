#include "platform/linux/linux_client_process.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QFile>

namespace kinorell::platform {

namespace {

/// The start of a small file such as /proc/PID/comm; empty when it cannot be read. Plain system
/// calls: the status panel scans every process twice a second while no client is attached.
QByteArray readSmallFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[1024];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count > 0 ? QByteArray(buffer, count) : QByteArray();
}

struct ProcessStat {
    char state = '?';
    unsigned long long startTime = 0;
};

/// Parses /proc/PID/stat. The name in parentheses may itself hold blanks and parentheses, so the
/// fields are counted from the last ')'.
std::optional<ProcessStat> parseStat(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // Field 3 (state) is fields[0]; field 22 (start time, in clock ticks since boot) fields[19].
    constexpr qsizetype kStartTimeIndex = 19;
    if (fields.size() <= kStartTimeIndex || fields[0].isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    ProcessStat result;
    result.state = fields[0][0];
    result.startTime = fields[kStartTimeIndex].toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return result;
}

QString describe(int error, std::uint32_t processId, std::uint32_t address) {
    switch (error) {
    case EPERM:
    case EACCES:
        return QStringLiteral(
                   "The system refused access to the memory of the game client (process %1): %2. "
                   "Run Kinorell as the same user as the client with the needed privilege "
                   "(CAP_SYS_PTRACE, or as root), or lower kernel.yama.ptrace_scope "
                   "(sysctl kernel.yama.ptrace_scope=0).")
            .arg(processId)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    case ESRCH:
        return QStringLiteral("The game client (process %1) has ended.").arg(processId);
    default:
        return QStringLiteral("Cannot reach address 0x%1 in the game client (process %2): %3.")
            .arg(address, 0, 16)
            .arg(processId)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

/// Memory of a client process through process_vm_readv / process_vm_writev. A process id is only a
/// number that the system hands out again once the process has gone, so the process is also held
/// by a pidfd: once it has exited, nothing more is transferred, and a later process that happens
/// to get the same id is never touched.
class LinuxClientProcess : public ClientProcess {
public:
    LinuxClientProcess(std::uint32_t processId, int pidfd)
        : m_processId(processId)
        , m_pidfd(pidfd) {}
    ~LinuxClientProcess() override {
        if (m_pidfd >= 0) {
            ::close(m_pidfd);
        }
    }
    LinuxClientProcess(const LinuxClientProcess&) = delete;
    LinuxClientProcess& operator=(const LinuxClientProcess&) = delete;

    std::size_t read(std::uint32_t address, std::span<char> out) override {
        return transfer(address, out.data(), out.size(), false);
    }

    std::size_t write(std::uint32_t address, std::span<const char> bytes) override {
        return transfer(address, const_cast<char*>(bytes.data()), bytes.size(), true);
    }

    [[nodiscard]] QString lastError() const override { return m_lastError; }
    [[nodiscard]] bool accessRefused() const override { return m_refused; }

private:
    bool hasExited() const {
        if (m_pidfd < 0) {
            return false;
        }
        pollfd fd{m_pidfd, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    std::size_t transfer(std::uint32_t address, char* data, std::size_t size, bool toClient) {
        if (size == 0) {
            return fail(EINVAL, address);
        }
        if (hasExited()) {
            return fail(ESRCH, address);
        }
        iovec local{data, size};
        // The client's addresses are 32-bit values; on a 64-bit system they are the same numbers.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in the client, never dereferenced
        iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size};
        const auto pid = static_cast<pid_t>(m_processId);
        const ssize_t done = toClient ? ::process_vm_writev(pid, &local, 1, &remote, 1, 0)
                                      : ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (done < 0) {
            return fail(errno, address);
        }
        if (static_cast<std::size_t>(done) != size) {
            // Part of the range is not mapped: the transfer as a whole failed.
            return fail(EFAULT, address);
        }
        m_lastError.clear();
        m_refused = false;
        return size;
    }

    std::size_t fail(int error, std::uint32_t address) {
        m_refused = error == EPERM || error == EACCES;
        m_lastError = describe(error, m_processId, address);
        return 0;
    }

    std::uint32_t m_processId;
    int m_pidfd;
    QString m_lastError;
    bool m_refused = false;
};

} // namespace

bool isClientProcessName(QByteArrayView comm) {
    const QByteArray name = comm.trimmed().toByteArray().toLower();
    return name == "tibiaclient" || name == "tibia.exe";
}

std::optional<std::uint32_t> findNewestClientProcess(const QString& procRoot) {
    std::optional<std::uint32_t> newest;
    unsigned long long newestStart = 0;
    const QByteArray root = QFile::encodeName(procRoot);
    DIR* proc = ::opendir(root.constData());
    if (!proc) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || *end != '\0' || id > UINT32_MAX) {
            continue;
        }
        const QByteArray dir = root + '/' + entry->d_name;
        if (!isClientProcessName(readSmallFile(dir + "/comm"))) {
            continue;
        }
        const auto stat = parseStat(readSmallFile(dir + "/stat"));
        if (!stat || stat->state == 'Z' || stat->state == 'X') {
            continue;
        }
        const auto processId = static_cast<std::uint32_t>(id);
        if (!newest || stat->startTime > newestStart ||
            (stat->startTime == newestStart && processId > *newest)) {
            newest = processId;
            newestStart = stat->startTime;
        }
    }
    ::closedir(proc);
    return newest;
}

LinuxClientLocator::LinuxClientLocator(QString procRoot)
    : m_procRoot(std::move(procRoot)) {}

std::optional<std::uint32_t> LinuxClientLocator::findClient() {
    return findNewestClientProcess(m_procRoot);
}

std::unique_ptr<ClientProcess> LinuxClientLocator::open(std::uint32_t processId) {
    if (processId == 0) {
        return nullptr;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    if (pidfd < 0 && errno == ESRCH) {
        return nullptr; // gone already
    }
    // Without pidfds (a kernel older than 5.3) the process id alone has to do.
    return std::make_unique<LinuxClientProcess>(processId, pidfd);
}

std::unique_ptr<ClientLocator> createSystemClientLocator() {
    return std::make_unique<LinuxClientLocator>();
}

} // namespace kinorell::platform
