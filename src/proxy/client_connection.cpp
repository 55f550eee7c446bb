#include "proxy/client_connection.h"

#include "core/log.h"

namespace kinorell {
namespace {

/// What a release says in the log besides what its caller says.
struct ReleaseLines {
    /// A listening that fails is logged. The relay's releases have never said so; the player's
    /// always have.
    bool listenFailure = false;
    /// The listening that awaits the client's game connection is announced.
    bool gameWorldListening = false;
};

ReleaseLines linesOf(ClientRelease reason) {
    switch (reason) {
    case ClientRelease::LoginPassed:
        return {.listenFailure = false, .gameWorldListening = true};
    case ClientRelease::ClientLeft:
    case ClientRelease::FirstMessageOverdue:
    case ClientRelease::ServerGone:
    case ClientRelease::ClientFlooded:
        return {};
    case ClientRelease::MovieListSent:
    case ClientRelease::MovieEnded:
    case ClientRelease::RecordPressed:
    case ClientRelease::StopPressed:
        return {.listenFailure = true, .gameWorldListening = false};
    }
    return {};
}

} // namespace

ClientConnection::ClientConnection(ClientLink& link, const Log& log)
    : m_link(link)
    , m_log(log) {}

void ClientConnection::release(ClientRelease reason) {
    if (m_link.state() == LinkState::Listening) {
        return;
    }
    const ReleaseLines lines = linesOf(reason);
    m_link.close();
    if (!m_link.listen() && lines.listenFailure) {
        m_log.append("Could not listen for the client again: " + m_link.errorString().toUtf8());
    }
    if (lines.gameWorldListening && m_link.state() == LinkState::Listening) {
        m_log.append("Listening for connections to connect to the game world...");
    }
}

} // namespace kinorell
