#pragma once

#include "core/state.h"
#include "proxy/client_connection.h"
#include "proxy/playback_branch.h"
#include "proxy/relay_timer.h"

#include <memory>

#include <QByteArray>
#include <QObject>

namespace kinorell {

class Log;
class ServerSide;

/// The relay's side towards the game client: accepts it, and decides for every block it sends
/// whether it is held back, answered here, used to open a server connection, or forwarded.
class ClientSide : public QObject {
    Q_OBJECT

public:
    /// How long a client may take to send its first whole message before it is let go, so that a
    /// connection that never speaks cannot keep the real client out.
    static constexpr int kFirstMessageLimitMs = 10000;

    /// `timers` makes the timer of the first-message limit (the event loop's by default).
    /// `settings` says whether to log the debug lines; `modes` what to do with the client's blocks.
    /// The client is let go through `connection`.
    ClientSide(const Settings& settings, const Modes& modes, ClientConnection& connection,
               ServerSide& server, PlaybackBranch& playback, const Log& log,
               const RelayTimerFactory& timers = eventLoopTimers(), QObject* parent = nullptr);

    /// Handles one block from the client.
    void dispatch(const QByteArray& block);

private:
    void onAccepted();
    void onClientClosed();
    void onFirstMessageOverdue();

    const Settings& m_settings;
    const Modes& m_modes;
    ClientConnection& m_connection;
    ClientLink& m_client;
    ServerSide& m_server;
    PlaybackBranch& m_playback;
    const Log& m_log;
    std::unique_ptr<RelayTimer> m_firstMessageTimer;
};

} // namespace kinorell
