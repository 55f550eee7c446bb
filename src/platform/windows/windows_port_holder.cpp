// Who listens on a TCP port, from the system's tables of listening sockets with their owners'
// process ids (IP Helper), named by the program file of that process.
#include "platform/port_holder.h"

#include <windows.h>
#include <winsock2.h>
#include <iphlpapi.h>
#include <vector>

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

/// The process listening on `port` in a table of type Table; 0 when none.
template <typename Table>
DWORD ownerOf(std::uint16_t port, ULONG family) {
    const std::vector<char> buffer = listeners<Table>(family);
    if (buffer.empty()) {
        return 0;
    }
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        // The port is in the low 16 bits, in network order.
        if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) {
            return table->table[i].dwOwningPid;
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

std::optional<QString> tcpPortHolder(std::uint16_t port, const QString&) {
    DWORD owner = ownerOf<MIB_TCPTABLE_OWNER_PID>(port, AF_INET);
    if (owner == 0) {
        owner = ownerOf<MIB_TCP6TABLE_OWNER_PID>(port, AF_INET6);
    }
    // Process 0 is the system's idle process, which owns nothing anyone could close.
    if (owner == 0) {
        return std::nullopt;
    }
    return QStringLiteral("%1, process %2").arg(programName(owner)).arg(owner);
}

} // namespace kinorell::platform
