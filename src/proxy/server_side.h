#pragma once

#include "core/state.h"
#include "proxy/client_connection.h"
#include "proxy/link.h"
#include "proxy/relay_timer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kinorell {

class Log;

/// The recorder's part in the relay, as the server side sees it. Kept as an interface so that the
/// relay does not depend on the recorder that sits beside it; the engine joins the two.
class ServerBlockRecorder {
public:
    virtual ~ServerBlockRecorder() = default;
    /// Whether the movie has a file name; without one no server data gets through, so a recording
    /// can never be lost for want of one.
    [[nodiscard]] virtual bool hasMovieFileName() const = 0;
    /// A game connection is being opened: a recording that is armed starts capturing.
    virtual void gameConnectionOpened() = 0;
    /// Cuts the VIP list out of a block that carries it.
    virtual void cutVipList(QByteArray& block) = 0;
    /// Stores the block in the movie while capture is on, blanking the listed names in the block
    /// itself, so the client receives the same bytes the movie holds. Never given a login reply.
    virtual void capture(QByteArray& block) = 0;
};

/// Connection settings of the server side; the defaults are the program's real values.
struct ServerSideConfig {
    /// The port of each login server of Settings::LoginServers.
    std::array<std::uint16_t, 5> loginServerPorts = {kGamePort, kGamePort, kGamePort, kGamePort,
                                                     kTestServerPort};
    /// A server that cannot be reached is tried again this often...
    int reconnectIntervalMs = 500;
    /// ...for this long at most; then the client is told and the blocks waiting for it are dropped.
    int reconnectLimitMs = 15000;
    /// Bytes one side may have written and not yet sent before the relay stops reading the other
    /// side; also what the client may send while the server connection is being made.
    qint64 backlogLimit = qint64{256} * 1024;
    /// Makes the timers of the two above (the event loop's by default).
    RelayTimerFactory timers = eventLoopTimers();
};

/// The relay's side towards the real login and game servers: it opens the connections the client
/// side asks for, forwards the client's blocks once the connection is up, and handles every block a
/// server sends (file-name guard, VIP filter, capture, login-reply rewrite, forwarding).
class ServerSide : public QObject {
    Q_OBJECT

public:
    /// The text sent into the client when a server stays out of reach.
    static constexpr char kUnreachableText[] = "Kinorell could not reach the server.";

    /// `settings` chooses the login server and the filters; `attachedClient` gives the game
    /// client's build. The client is let go through `connection`.
    ServerSide(const Settings& settings, const AttachedClient& attachedClient,
               ClientConnection& connection, ServerLink& server, const Log& log,
               ServerBlockRecorder& recorder, ServerSideConfig config = {},
               QObject* parent = nullptr);

    /// Connects to the login server chosen in the options (whatever the link held before is
    /// closed).
    void openLoginConnection();

    /// Starts the connection to the world of the character named in a game-world login, as the last
    /// login reply gives it, and tells the recorder (an armed recording starts capturing). False
    /// (and the server link closed) when the saved reply gives no address for that character.
    bool openGameConnection(const QByteArray& gameWorldLogin);

    /// Sends a client block to the server: at once when connected, else after the blocks already
    /// waiting, once the connection is up.
    void forward(const QByteArray& block);

    /// Closes the server connection and forgets what was waiting for it.
    void close();

    /// Blocks from the client waiting for the server connection.
    [[nodiscard]] std::size_t queuedBlocks() const { return m_queue.size(); }
    /// The bytes of those blocks.
    [[nodiscard]] qint64 queuedBytes() const { return m_queuedBytes; }

private:
    enum class Purpose { None, Login, Game };

    void connectTo(const QString& host, std::uint16_t port, Purpose purpose);
    /// Makes sure a connection to the pair set last is up or on its way.
    void ensureConnection();
    /// Sends the waiting blocks, oldest first, while the connection is up.
    void sendQueued();
    void startAttempt();
    void giveUp();
    void stopTrying();

    void onConnected();
    void onServerBlock(QByteArray block);
    void onLoginReply(QByteArray& block);
    void onServerClosed();
    void onServerError(int number, const QString& description);
    /// Stops reading from one side while the other has more than the backlog limit to send...
    void holdBackIfBacklogged();
    /// ...and reads again once it has sent enough.
    void resumeIfDrained();
    /// Lets the client go, then closes the server connection.
    void releaseClient(ClientRelease reason);

    const Settings& m_settings;
    const AttachedClient& m_attachedClient;
    ClientConnection& m_connection;
    ClientLink& m_client;
    ServerLink& m_server;
    const Log& m_log;
    ServerBlockRecorder& m_recorder;
    ServerSideConfig m_config;

    /// The last login reply as the login server sent it: where the client's characters live.
    QByteArray m_loginReply;

    QString m_host;
    std::uint16_t m_port = kGamePort;
    Purpose m_purpose = Purpose::None;
    bool m_announceLogin = false; ///< log the login-server line at the next connect
    std::deque<QByteArray> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_clientPaused = false;               ///< held back while the server has too much to send
    bool m_serverPaused = false;               ///< held back while the client has too much to send
    std::unique_ptr<RelayTimer> m_retryTimer;  ///< paces the next attempt after a failure
    std::unique_ptr<RelayTimer> m_giveUpTimer; ///< bounds the attempts; runs from the first of them
};

} // namespace kinorell
