#include "platform/port_holder.h"

#include <set>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

namespace kinorell::platform {

namespace {

/// The inodes of the sockets listening on `port`, from a /proc/net/tcp-style table.
void listeningInodes(const QString& table, std::uint16_t port, std::set<QByteArray>& inodes) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    file.readLine(); // the column titles
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode"
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A") { // 0A: listening
            continue;
        }
        const QByteArray& local = fields[1];
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        if (colon >= 0 && local.mid(colon + 1).toUInt(&ok, 16) == port && ok) {
            inodes.insert(fields[9]);
        }
    }
}

QByteArray linkTarget(const QString& path) {
    char target[128];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

} // namespace

std::optional<QString> tcpPortHolder(std::uint16_t port, const QString& systemRoot) {
    const QDir root(systemRoot.isEmpty() ? QStringLiteral("/proc") : systemRoot);
    std::set<QByteArray> inodes;
    listeningInodes(root.filePath(QStringLiteral("net/tcp")), port, inodes);
    listeningInodes(root.filePath(QStringLiteral("net/tcp6")), port, inodes);
    inodes.erase("0");
    if (inodes.empty()) {
        return std::nullopt;
    }
    const QStringList processes = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool numeric = false;
        (void)pid.toUInt(&numeric);
        if (!numeric) {
            continue;
        }
        const QDir fds(root.filePath(pid + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QByteArray target = linkTarget(fds.filePath(fd));
            if (target.startsWith("socket:[") &&
                inodes.count(target.mid(8, target.size() - 9)) != 0) {
                QFile comm(root.filePath(pid + QStringLiteral("/comm")));
                const QString name = comm.open(QIODevice::ReadOnly)
                                         ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                         : QStringLiteral("a program");
                return QStringLiteral("%1, process %2").arg(name, pid);
            }
        }
    }
    return std::nullopt;
}

} // namespace kinorell::platform
