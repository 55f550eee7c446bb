#pragma once

#include "proxy/link.h"

namespace kinorell {

class Log;

/// Why the game client's connection is let go.
enum class ClientRelease {
    // The relay's reasons.
    LoginPassed,         ///< the login server's character list has gone to the client
    ClientLeft,          ///< the client closed the connection
    FirstMessageOverdue, ///< the client sent no whole message in time
    ServerGone,          ///< the server closed the connection
    ClientFlooded,       ///< the client sent too much before the server connection was up
    // The player's reasons.
    MovieListSent, ///< the movie list has gone to the client
    MovieEnded,    ///< the movie is over, or its client was found gone
    RecordPressed, ///< Record ended the movie that played
    StopPressed,   ///< Stop ended playback
};

/// The one place where the game client's connection ends and the listening for the next client
/// resumes. The relay's sides and the player decide that the client goes and say why; this decides
/// what that does to the link: whether it is closed, whether it listens again, and what the log
/// says. Whatever is sent to the client before it goes is sent by the caller first; it still
/// leaves, as closing lets sent bytes go.
class ClientConnection {
public:
    ClientConnection(ClientLink& link, const Log& log);

    /// The link to the client, for sending to it and reading its state.
    [[nodiscard]] ClientLink& link() const { return m_link; }

    /// Lets the client go for `reason` and listens for the next one. A link that listens already
    /// is left as it is: there is no client to let go, and closing would turn one away.
    void release(ClientRelease reason);

private:
    ClientLink& m_link;
    const Log& m_log;
};

} // namespace kinorell
