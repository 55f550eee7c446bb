#pragma once

#include "core/state.h"

#include <cstdint>
#include <span>

namespace kinorell {

class Log;
namespace platform {
class ClientLocator;
}

/// Attaching to the running game client and redirecting its logins to Kinorell by writing the
/// loopback host name over the four login host entries in the client's memory.
class ClientAttachment {
public:
    ClientAttachment(State& state, platform::ClientLocator& locator, const Log& log);

    /// Finds the client and opens it, replacing (and releasing) any earlier attachment. With no
    /// client, leaves no handle at all. Attaching to another process than the one identified
    /// clears State::ClientVersionIdentified. When the system refuses access, one line saying what
    /// to do goes to the log, once per run.
    void AttachClient();

    /// The build (1 to 4) whose entry 1 holds the loopback host name, "server" or "tibia";
    /// 0 when none does.
    [[nodiscard]] std::int16_t GetVersionNumber();

    struct Activation {
        bool wrongClient = false; ///< no known build: the program must end
        int failedWrites = 0;     ///< entries whose write transferred nothing
    };

    /// "Activate" up to the listening: attach, identify the build, write the loopback host name and
    /// ten zero bytes into each entry, and log "Kinorell Activated." and "Listening for connections
    /// from client...". Writes nothing and logs nothing for a client of no known build.
    Activation activate();

    /// The status panel's read: whether entry 1 holds the loopback host name. A read that transfers
    /// nothing re-attaches, so a client started (or restarted) later is found.
    [[nodiscard]] bool redirectionActive();

    /// At shut-down: writes the first login host name (State::LoginServers[0]) back into the four
    /// entries of a client whose build this run identified, zero-padded to the 19 bytes Activate
    /// writes so the entry always ends cleanly; otherwise writes nothing. Failures are ignored.
    void writeBack();

private:
    /// Transfers through the attached process; a failure is noted for the log.
    bool read(std::uint32_t address, std::span<char> out);
    bool write(std::uint32_t address, std::span<const char> bytes);
    void noteFailure();

    State& m_state;
    platform::ClientLocator& m_locator;
    const Log& m_log;
    bool m_refusalLogged = false;
};

} // namespace kinorell
