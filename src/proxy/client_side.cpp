#include "proxy/client_side.h"

#include "core/client_messages.h"
#include "core/log.h"
#include "proxy/login_messages.h"
#include "proxy/server_side.h"

#include <optional>

namespace kinorell {

ClientSide::ClientSide(const Settings& settings, const Modes& modes, ClientConnection& connection,
                       ServerSide& server, PlaybackBranch& playback, const Log& log,
                       const RelayTimerFactory& timers, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_modes(modes)
    , m_connection(connection)
    , m_client(connection.link())
    , m_server(server)
    , m_playback(playback)
    , m_log(log)
    , m_wayTimer(timers([this] { onWayOverdue(); }))
    , m_unreadTimer(timers([this] { onUnreadCheck(); })) {
    connect(&m_client, &ClientLink::accepted, this, &ClientSide::onAccepted);
    connect(&m_client, &ClientLink::blockReceived, this, &ClientSide::dispatch);
    connect(&m_client, &ClientLink::disconnected, this, &ClientSide::onClientClosed);
    connect(&m_client, &ClientLink::turnedAway, this, &ClientSide::onTurnedAway);
    // What the client reads shows that its peer answers.
    connect(&m_client, &ClientLink::bytesWritten, this, [this] {
        if (m_unreadTimer->isActive()) {
            m_unreadTimer->start(kUnreadLimitMs);
        }
    });
    connect(&m_client, &ClientLink::messageCutOff, this, [this](qint64 bytes) {
        m_log.append("The client closed the connection in the middle of a message; its last " +
                     QByteArray::number(bytes) + " bytes were dropped.");
    });
}

void ClientSide::dispatch(const QByteArray& block) {
    const bool loginRequest = protocol::isLoginRequest(block);
    const bool gameWorldLogin = protocol::isGameWorldLogin(block);
    if ((loginRequest || gameWorldLogin) && !m_connection.inGame()) {
        // On its way: the way has its own time from here.
        m_wayTimer->start(kWayToGameLimitMs);
    }
    // Only this fixed line, never the block: a login carries the account and the password.
    if (m_settings.DebugMode) {
        // Spelled as it always was, on purpose: users and their tools search the log for this line.
        m_log.append("Data recived from client, parsing and forwarding.");
    }
    if (protocol::isLogout(block) && m_modes.capturing()) {
        // Logging off would end the game being recorded; the player stays in until it is stopped.
        m_client.send(Tibia_WriteText("Please stop recording before logging off."));
        return;
    }
    if (m_playback.isPlayingMovie()) {
        // The player may talk to the movie from inside the client; everything else is dropped.
        if (const std::optional<QByteArray> text = protocol::sayText(block)) {
            m_playback.clientSays(*text);
        }
        return;
    }
    if (loginRequest) {
        if (m_modes.playbackMode()) {
            m_playback.answerLogin();
        } else {
            m_server.openLoginConnection();
        }
    }
    if (gameWorldLogin && !m_modes.playbackMode()) {
        if (!m_server.openGameConnection(block)) {
            // The way leads nowhere: no character list names that character.
            letGo(ClientRelease::UnknownCharacter,
                  "The client asked for a character that no character list names; closing the "
                  "connection.");
            return;
        }
    } else if (gameWorldLogin) {
        m_playback.startMovie(block);
    }
    if (m_modes.playbackMode()) {
        return;
    }
    m_server.forward(block);
}

void ClientSide::onAccepted() {
    m_log.append("Connection request, accepting...");
    m_turnAwaysLogged.clear();
    m_wayTimer->start(kWayToGameLimitMs);
    m_unreadTimer->start(kUnreadLimitMs);
}

void ClientSide::onClientClosed() {
    m_wayTimer->stop();
    m_unreadTimer->stop();
    m_server.close();
    m_connection.release(ClientRelease::ClientLeft);
    // Told last, so that whoever hears that the movie has ended finds Kinorell listening for the
    // next login.
    m_playback.clientLeft();
}

void ClientSide::onWayOverdue() {
    if (m_client.state() != LinkState::Connected || m_connection.inGame()) {
        return;
    }
    if (m_server.isConnecting() || m_playback.isPreparing()) {
        // Kinorell works for the client: those have bounds of their own.
        m_wayTimer->start(kWayToGameLimitMs);
        return;
    }
    letGo(ClientRelease::NoWayToGame, "The client did not go on its way into a game within " +
                                          QByteArray::number(kWayToGameLimitMs / 1000) +
                                          " s; closing the connection and listening again.");
}

void ClientSide::onUnreadCheck() {
    if (m_client.state() != LinkState::Connected) {
        return;
    }
    if (m_client.bytesToWrite() == 0) {
        // Nothing waits for it: nothing to read.
        m_unreadTimer->start(kUnreadLimitMs);
        return;
    }
    letGo(ClientRelease::ClientStalled, "The client read nothing of what was sent to it for " +
                                            QByteArray::number(kUnreadLimitMs / 1000) +
                                            " s; closing the connection and listening again.");
}

void ClientSide::onTurnedAway(ClientLink::TurnAway why) {
    if (!m_turnAwaysLogged.insert(why).second) {
        return;
    }
    switch (why) {
    case ClientLink::TurnAway::NoWayAsked:
        m_log.append("A connection that sent no login within " +
                     QByteArray::number(kWayToGameLimitMs / 1000) + " s was closed.");
        return;
    case ClientLink::TurnAway::Crowded:
        m_log.append("Too many connections waited to log in at once; the one that waited longest "
                     "was closed.");
        return;
    case ClientLink::TurnAway::GameStarted:
        m_log.append("A connection that waited to log in was closed: the client's game started.");
        return;
    }
}

void ClientSide::letGo(ClientRelease reason, const QByteArray& logLine) {
    m_log.append(logLine);
    m_wayTimer->stop();
    m_unreadTimer->stop();
    m_server.close();
    m_connection.release(reason);
    m_playback.clientLeft();
}

} // namespace kinorell
