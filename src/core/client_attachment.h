#pragma once

#include "core/state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>

namespace kinorell {

class FoundEntriesStore;
class Log;
namespace platform {
class ClientLocator;
}

/// Attaching to the running game client and redirecting its logins to Kinorell by writing the
/// loopback host name (and, for the builds whose entries carry one, Kinorell's port) over the login
/// host entries in the client's memory.
class ClientAttachment {
public:
    /// `client` is written here only; `settings` gives the login server names. What Activate finds
    /// is also kept in `kept` (if any) until the write-back has put it back.
    ClientAttachment(AttachedClient& client, const Settings& settings,
                     platform::ClientLocator& locator, const Log& log,
                     const FoundEntriesStore* kept = nullptr);

    /// Finds the client and opens it, replacing (and releasing) any earlier attachment. With no
    /// client, leaves no handle at all. Attaching to another process than the one identified
    /// clears AttachedClient::ClientVersionIdentified and AttachedClient::LoginHostEntriesFound.
    /// When the system refuses access, one line saying what to do goes to the log, once per run.
    void AttachClient();

    /// The build of the attached client, by the first rule that matches: entry 1 of builds 1 to 4
    /// begins with the loopback host name, "server" or "tibia"; every entry of a build with a port
    /// holds a printable host name of 1 to 99 bytes ending in a zero byte and a port from 1 to
    /// 65535; every entry of builds 1 to 4 holds a printable name ending in a zero byte within its
    /// 19 bytes. 0 when none does.
    [[nodiscard]] std::int16_t GetVersionNumber();

    /// A login server that entry 1 of the client named: neither the loopback host name nor one of
    /// the five login servers.
    struct FoundServer {
        QByteArray host;
        std::uint16_t port = kGamePort;
        friend bool operator==(const FoundServer&, const FoundServer&) = default;
    };

    struct Identification {
        std::int16_t build = 0; ///< 0: no known build, the program must end
        std::optional<FoundServer> server;
    };

    /// Activate up to the writing: attach and identify the build, and keep what every entry holds
    /// (AttachedClient::LoginHostEntriesFound, and on disk) for the write-back: always for a build
    /// whose entries carry a port, for the others when entry 1 names a server of the user's own.
    /// A client redirected already keeps what was found before: by this run, or by an earlier run
    /// that ended without its write-back. Writes nothing into the client.
    Identification identify();

    /// Activate's writing, into the client identify() identified: the loopback host name padded
    /// with zero bytes over each entry's host field and, where the build has a port field,
    /// `listeningPort` over it; then the log lines "Kinorell Activated." and "Listening for
    /// connections from client...". Returns the number of entries whose write transferred nothing.
    int redirect(std::uint16_t listeningPort);

    struct Activation {
        bool wrongClient = false; ///< no known build: the program must end
        int failedWrites = 0;     ///< entries whose write transferred nothing
        std::optional<FoundServer> server;
    };

    /// identify() and, for a known build, redirect().
    Activation activate(std::uint16_t listeningPort = kGamePort);

    /// The status panel's read: whether entry 1 holds the loopback host name. A read that transfers
    /// nothing re-attaches, so a client started (or restarted) later is found.
    [[nodiscard]] bool redirectionActive();

    /// At shut-down, into a client whose build this run identified (otherwise nothing): when
    /// entries were kept, every entry gets back exactly what was found, and once that is written
    /// nothing is kept on disk any more; otherwise the first login host name
    /// (Settings::LoginServers[0]), zero-padded over the host field, and the game's login port
    /// where the build has a port field. Failures are ignored.
    void writeBack();

private:
    /// The `size` bytes at `address`; nothing when the read fails.
    std::optional<QByteArray> readBytes(std::uint32_t address, std::size_t size);
    /// Every entry of `build`, each as entrySize() bytes; nothing when one cannot be read.
    std::optional<std::vector<QByteArray>> readEntries(int build);
    /// Whether every entry of `build` holds a host name (and a port, where it has one).
    bool entriesHoldHosts(int build);
    /// Transfers through the attached process; a failure is noted for the log.
    bool read(std::uint32_t address, std::span<char> out);
    bool write(std::uint32_t address, std::span<const char> bytes);
    void noteFailure();
    /// Keeps `entries` of `build` for the write-back, in memory and on disk.
    void keep(int build, std::vector<QByteArray> entries);

    AttachedClient& m_client;
    const Settings& m_settings;
    platform::ClientLocator& m_locator;
    const Log& m_log;
    const FoundEntriesStore* m_kept;
    bool m_refusalLogged = false;
    bool m_keepFailureLogged = false;
};

/// The host name at the start of an entry of `build` (`entry` holds at least its host field): the
/// printable bytes before the first zero byte. Nothing when there is no zero byte within the field,
/// the name is empty or holds a byte outside printable ASCII.
[[nodiscard]] std::optional<QByteArray> entryHostName(const ClientBuild& build,
                                                      const QByteArray& entry);
/// The port of an entry of a build with a port field; nothing when it is not 1 to 65535.
[[nodiscard]] std::optional<std::uint16_t> entryPort(const ClientBuild& build,
                                                     const QByteArray& entry);

} // namespace kinorell
