#pragma once

#include "core/state.h"
#include "proxy/link.h"
#include "proxy/relay_timer.h"

#include <memory>

#include <QByteArray>
#include <QObject>

namespace kinorell {

class Log;
class ServerSide;

/// The player's part in the handling of client blocks, as the client side sees it. Kept as an
/// interface so that the relay does not depend on the player that sits above it.
class PlaybackBranch {
public:
    virtual ~PlaybackBranch() = default;
    /// A movie is being fed to the client: whatever the client sends is dropped.
    [[nodiscard]] virtual bool isPlayingMovie() const = 0;
    /// Answers a login request in playback mode with the list of movies.
    virtual void answerLogin() = 0;
    /// A game-world login in playback mode: loads and starts the movie it names.
    virtual void startMovie(const QByteArray& gameWorldLogin) = 0;
    /// What the player said in the client while a movie plays (the text of a normal say).
    virtual void clientSays(const QByteArray& text) = 0;
};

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
    ClientSide(const Settings& settings, const Modes& modes, ClientLink& client, ServerSide& server,
               PlaybackBranch& playback, const Log& log,
               const RelayTimerFactory& timers = eventLoopTimers(), QObject* parent = nullptr);

    /// Handles one block from the client.
    void dispatch(const QByteArray& block);

private:
    void onAccepted();
    void onClientClosed();
    void onFirstMessageOverdue();

    const Settings& m_settings;
    const Modes& m_modes;
    ClientLink& m_client;
    ServerSide& m_server;
    PlaybackBranch& m_playback;
    const Log& m_log;
    std::unique_ptr<RelayTimer> m_firstMessageTimer;
};

} // namespace kinorell
