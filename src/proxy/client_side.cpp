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
    , m_firstMessageTimer(timers([this] { onFirstMessageOverdue(); })) {
    connect(&m_client, &ClientLink::accepted, this, &ClientSide::onAccepted);
    connect(&m_client, &ClientLink::blockReceived, this, &ClientSide::dispatch);
    connect(&m_client, &ClientLink::disconnected, this, &ClientSide::onClientClosed);
    connect(&m_client, &ClientLink::messageCutOff, this, [this](qint64 bytes) {
        m_log.append("The client closed the connection in the middle of a message; its last " +
                     QByteArray::number(bytes) + " bytes were dropped.");
    });
}

void ClientSide::dispatch(const QByteArray& block) {
    m_firstMessageTimer->stop();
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
    const bool gameWorldLogin = protocol::isGameWorldLogin(block);
    if (protocol::isLoginRequest(block)) {
        if (m_modes.playbackMode()) {
            m_playback.answerLogin();
        } else {
            m_server.openLoginConnection();
        }
    }
    if (gameWorldLogin && !m_modes.playbackMode()) {
        if (!m_server.openGameConnection(block)) {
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
    m_firstMessageTimer->start(kFirstMessageLimitMs);
}

void ClientSide::onClientClosed() {
    m_firstMessageTimer->stop();
    m_server.close();
    m_connection.release(ClientRelease::ClientLeft);
    // Told last, so that whoever hears that the movie has ended finds Kinorell listening for the
    // next login.
    m_playback.clientLeft();
}

void ClientSide::onFirstMessageOverdue() {
    if (m_client.state() != LinkState::Connected) {
        return;
    }
    m_log.append("The client sent no whole message within " +
                 QByteArray::number(kFirstMessageLimitMs / 1000) +
                 " s; closing the connection and listening again.");
    m_server.close();
    m_connection.release(ClientRelease::FirstMessageOverdue);
}

} // namespace kinorell
