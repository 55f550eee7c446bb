#include "platform/port_holder.h"

#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

namespace kinorell::platform {

namespace {

/// An address as /proc/net/tcp and tcp6 print it: each 32-bit word of the address in the
/// machine's own byte order, as eight hex digits.
using Words = std::array<std::uint32_t, 4>;

struct Wanted {
    bool v6 = false;
    Words words{}; ///< the IPv4 address in words[0], or the IPv6 address
};

std::optional<Wanted> parseAddress(const QString& address) {
    const QByteArray text = address.toLatin1();
    Wanted wanted;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
        std::memcpy(wanted.words.data(), &v4, sizeof v4);
    } else if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        wanted.v6 = true;
        std::memcpy(wanted.words.data(), &v6, sizeof v6);
    } else {
        return std::nullopt;
    }
    return wanted;
}

/// The words of a table's address field ("0100007F" or 32 digits), if it is one.
std::optional<Words> parseWords(const QByteArray& hex) {
    if (hex.size() != 8 && hex.size() != 32) {
        return std::nullopt;
    }
    Words words{};
    for (qsizetype i = 0; i < hex.size() / 8; ++i) {
        bool ok = false;
        words[static_cast<std::size_t>(i)] = hex.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
    }
    return words;
}

Words mappedV4(std::uint32_t v4) {
    const std::array<unsigned char, 12> prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    Words words{};
    std::memcpy(words.data(), prefix.data(), prefix.size());
    words[3] = v4;
    return words;
}

/// Whether a socket bound to `local` (IPv6 when `v6`) takes connections for `wanted`: the same
/// address, the wildcard of its family, or (IPv6 sockets take IPv4 too) the IPv4 address mapped.
bool holds(bool v6, const Words& local, const Wanted& wanted) {
    const Words any{};
    if (!v6) {
        return !wanted.v6 && (local[0] == 0 || local[0] == wanted.words[0]);
    }
    if (local == any) {
        return true;
    }
    return wanted.v6 ? local == wanted.words : local == mappedV4(wanted.words[0]);
}

/// The inodes of the sockets that listen on `port` and take connections for `wanted`, from a
/// /proc/net/tcp-style table.
void listeningInodes(const QString& table, bool v6, const Wanted& wanted, std::uint16_t port,
                     std::set<QByteArray>& inodes) {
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
        if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port || !ok) {
            continue;
        }
        const std::optional<Words> words = parseWords(local.left(colon));
        if (words && holds(v6, *words, wanted)) {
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

std::optional<QString> tcpPortHolder(const QString& address, std::uint16_t port,
                                     const QString& systemRoot) {
    const std::optional<Wanted> wanted = parseAddress(address);
    if (!wanted) {
        return std::nullopt;
    }
    const QDir root(systemRoot.isEmpty() ? QStringLiteral("/proc") : systemRoot);
    std::set<QByteArray> inodes;
    listeningInodes(root.filePath(QStringLiteral("net/tcp")), false, *wanted, port, inodes);
    listeningInodes(root.filePath(QStringLiteral("net/tcp6")), true, *wanted, port, inodes);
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
