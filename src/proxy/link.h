#pragma once

// The two connections of the relay, as the relay's decisions see them. The real ones wrap Qt
// sockets (and a frame reader, so a received block is always one whole message); tests drive fakes
// and compare what comes out, step by step.

#include <cstdint>

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kinorell {

/// The state codes of a connection, as the log prints them.
enum class LinkState : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    Closing = 8, ///< the peer has closed its side
    Error = 9,
};

/// A connection must ask for its way into a game (a login request or a game-world login) within
/// this many milliseconds of connecting, whatever else it sends, or it is let go: a connection
/// that never does cannot keep the real client out.
inline constexpr int kWayToGameLimitMs = 10000;

/// The connection towards the game client. It listens, and holds at most one client: the one slot
/// that the relay and the player serve. Connecting does not take the slot: a connection takes it
/// by asking for its way into a game (a login request or a game-world login), and keeps it until it
/// is let go. Until then it waits, with others, while the link goes on listening, so that a local
/// process that connects and says nothing, or anything else, never keeps the real client out.
/// Once the holder's game has started (closeToOthers()), nothing more is accepted: a second client
/// is refused until the holder is let go.
class ClientLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Why a connection that waited for the slot was let go without ever holding it.
    enum class TurnAway {
        NoWayAsked,  ///< it asked for no way into a game within kWayToGameLimitMs
        Crowded,     ///< too many waited at once: the one that waited longest went
        GameStarted, ///< the holder's game started
    };
    Q_ENUM(TurnAway)

    /// Listens on the configured loopback address and port. False when that is impossible (the
    /// port is taken); the reason is in errorString(). Lets a held client go.
    virtual bool listen() = 0;
    /// Lets the held client go and ends the listening; bytes already sent still leave. Harmless
    /// when closed. Connections waiting for the slot go on waiting: once the link listens again,
    /// the first of them that asked for its way takes it.
    virtual void close() = 0;
    /// The holder's game has started: the listening ends and the connections waiting for the slot
    /// are turned away, until the holder is let go.
    virtual void closeToOthers() = 0;
    /// Sends one block, whole and in order. Dropped when no client is connected.
    virtual void send(const QByteArray& block) = 0;
    /// Connected while a client holds the slot; otherwise listening or closed.
    [[nodiscard]] virtual LinkState state() const = 0;
    /// Bytes handed to send() that have not left yet.
    [[nodiscard]] virtual qint64 bytesToWrite() const = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
    /// The port the link listens on, the one a client is sent back to.
    [[nodiscard]] virtual std::uint16_t listenPort() const { return 7171; }
    /// The port of the next listen(); 0 lets the system choose a free one.
    virtual void setListenPort(std::uint16_t port) = 0;
    /// Hands on nothing more from the client until resumeReading(); what it keeps sending waits in
    /// the system's buffers, which holds the client back. A client that closes meanwhile is still
    /// noticed. A new client starts unpaused.
    virtual void pauseReading() {}
    virtual void resumeReading() {}

Q_SIGNALS:
    /// A connection took the slot: the link holds it. Its first block, the way it asked for,
    /// follows.
    void accepted();
    /// One whole message from the client.
    void blockReceived(const QByteArray& block);
    /// The client closed the connection in the middle of a message: its `bytes` received so far
    /// are dropped. Comes just before disconnected().
    void messageCutOff(qint64 bytes);
    /// The client closed the connection.
    void disconnected();
    /// Bytes sent earlier have left.
    void bytesWritten(qint64 bytes);
    /// A connection that waited for the slot was let go.
    void turnedAway(kinorell::ClientLink::TurnAway why);
};

/// The connection towards the real login and game servers.
class ServerLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Starts connecting; returns at once. connected() or errorOccurred() follows.
    virtual void connectToServer(const QString& host, std::uint16_t port) = 0;
    /// Ends the connection; bytes already sent still leave. Harmless when closed.
    virtual void close() = 0;
    /// Sends one block, whole and in order. Only valid while connected.
    virtual void send(const QByteArray& block) = 0;
    [[nodiscard]] virtual LinkState state() const = 0;
    /// Bytes handed to send() that have not left yet.
    [[nodiscard]] virtual qint64 bytesToWrite() const { return 0; }
    /// Hands on nothing more from the server until resumeReading(); a new connection starts
    /// unpaused.
    virtual void pauseReading() {}
    virtual void resumeReading() {}

Q_SIGNALS:
    void connected();
    /// One whole message from the server.
    void blockReceived(const QByteArray& block);
    /// The server closed the connection in the middle of a message: its `bytes` received so far
    /// are dropped. Comes just before disconnected().
    void messageCutOff(qint64 bytes);
    /// The server closed the connection.
    void disconnected();
    /// Bytes sent earlier have left.
    void bytesWritten(qint64 bytes);
    /// A socket error: its number (the socket layer's, as the log has always shown them: 10061
    /// for a refused connection) and the system's description.
    void errorOccurred(int number, const QString& description);
};

} // namespace kinorell
