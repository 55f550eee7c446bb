// Who listens on a TCP address and port, from the system's tables of listening sockets with their
// owners' process ids (IP Helper), named by the program file of that process.
#include "platform/port_holder.h"

#include <windows.h>
#include <winsock2.h>
#include <array>
#include <cstring>
#include <iphlpapi.h>
#include <vector>
#include <ws2tcpip.h>

#include <QFileInfo>

namespace kinorell::platform {

namespace {

/// The listening sockets of one address family, with their owners: the system's table, sized by
/// what the system says it needs (which may grow between two calls).
template <typename Table>
std::vector<char> listeners(ULONG family) {
    std::vector<char> buffer(sizeof(Table));
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto size = static_cast<DWORD>(buffer.size());
        const DWORD result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) {
            return buffer;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        buffer.resize(size);
    }
    return {};
}

/// The address asked about, in the form the tables keep it (network byte order).
struct Wanted {
    bool v6 = false;
    std::array<unsigned char, 16> bytes{}; ///< the IPv4 address in the first four
};

std::optional<Wanted> parseAddress(const QString& address) {
    const QByteArray text = address.toLatin1();
    Wanted wanted;
    if (inet_pton(AF_INET, text.constData(), wanted.bytes.data()) == 1) {
        return wanted;
    }
    wanted.v6 = true;
    if (inet_pton(AF_INET6, text.constData(), wanted.bytes.data()) == 1) {
        return wanted;
    }
    return std::nullopt;
}

/// Whether a socket bound to `local` (4 or 16 bytes) takes connections for `wanted`: bound to
/// that address or to the wildcard one (all zero).
bool takes(const unsigned char* local, std::size_t size, const Wanted& wanted) {
    static constexpr std::array<unsigned char, 16> kAny{};
    return std::memcmp(local, wanted.bytes.data(), size) == 0 ||
           std::memcmp(local, kAny.data(), size) == 0;
}

/// The process listening for `wanted` on `port`; 0 when none.
DWORD ownerOf(const Wanted& wanted, std::uint16_t port) {
    if (!wanted.v6) {
        const std::vector<char> buffer = listeners<MIB_TCPTABLE_OWNER_PID>(AF_INET);
        if (buffer.empty()) {
            return 0;
        }
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            // The port is in the low 16 bits, in network order; so is the address.
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port &&
                takes(reinterpret_cast<const unsigned char*>(&row.dwLocalAddr), 4, wanted)) {
                return row.dwOwningPid;
            }
        }
        return 0;
    }
    const std::vector<char> buffer = listeners<MIB_TCP6TABLE_OWNER_PID>(AF_INET6);
    if (buffer.empty()) {
        return 0;
    }
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port &&
            takes(row.ucLocalAddr, 16, wanted)) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

QString programName(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) {
        return QStringLiteral("a program"); // another user's, or the system's
    }
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    const BOOL named = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!named || length == 0) {
        return QStringLiteral("a program");
    }
    return QFileInfo(QString::fromWCharArray(path, static_cast<qsizetype>(length))).fileName();
}

} // namespace

std::optional<QString> tcpPortHolder(const QString& address, std::uint16_t port, const QString&) {
    const std::optional<Wanted> wanted = parseAddress(address);
    if (!wanted) {
        return std::nullopt;
    }
    const DWORD owner = ownerOf(*wanted, port);
    // Process 0 is the system's idle process, which owns nothing anyone could close; Wine lists
    // every socket with it.
    if (owner == 0) {
        return std::nullopt;
    }
    return QStringLiteral("%1, process %2").arg(programName(owner)).arg(owner);
}

} // namespace kinorell::platform
