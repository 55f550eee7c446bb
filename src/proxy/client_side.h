#pragma once

#include "core/state.h"
#include "proxy/client_connection.h"
#include "proxy/playback_branch.h"
#include "proxy/relay_timer.h"

#include <memory>
#include <set>

#include <QByteArray>
#include <QObject>

namespace kinorell {

class Log;
class ServerSide;

/// The relay's side towards the game client: accepts it, and decides for every block it sends
/// whether it is held back, answered here, used to open a server connection, or forwarded.
///
/// The client holds the one slot only while it is on its way into a game and its peer answers: a
/// client that has not asked for its way (a login request or a game-world login) within
/// kWayToGameLimitMs of connecting, or of its last such request, while nothing works for it (a
/// server connection being made, a movie list or a movie being read), is let go; so is one whose
/// way leads nowhere (a character no list names, a server out of reach, a movie that cannot be
/// played), and one that reads nothing of what waits for it for kUnreadLimitMs.
class ClientSide : public QObject {
    Q_OBJECT

public:
    /// How long a client may leave what was sent to it unread before it is let go.
    static constexpr int kUnreadLimitMs = 30000;

    /// `timers` makes the timers of the limits above (the event loop's by default).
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
    void onWayOverdue();
    void onUnreadCheck();
    void onTurnedAway(ClientLink::TurnAway why);
    /// Lets the client go for `reason`, with the server connection, and tells the player.
    void letGo(ClientRelease reason, const QByteArray& logLine);

    const Settings& m_settings;
    const Modes& m_modes;
    ClientConnection& m_connection;
    ClientLink& m_client;
    ServerSide& m_server;
    PlaybackBranch& m_playback;
    const Log& m_log;
    std::unique_ptr<RelayTimer> m_wayTimer;
    std::unique_ptr<RelayTimer> m_unreadTimer;
    /// The kinds of turned-away connections logged since a client last took the slot: a process
    /// that keeps connecting is told of once, not once a connection.
    std::set<ClientLink::TurnAway> m_turnAwaysLogged;
};

} // namespace kinorell
