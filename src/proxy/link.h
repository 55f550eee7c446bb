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

/// The connection towards the game client: it listens, and holds at most one client. While it holds
/// one, nothing listens, so a second client is refused.
class ClientLink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Listens on the configured loopback address and port. False when that is impossible (the
    /// port is taken); the reason is in errorString().
    virtual bool listen() = 0;
    /// Ends the connection or the listening; bytes already sent still leave. Harmless when closed.
    virtual void close() = 0;
    /// Sends one block, whole and in order. Dropped when no client is connected.
    virtual void send(const QByteArray& block) = 0;
    [[nodiscard]] virtual LinkState state() const = 0;
    /// Bytes handed to send() that have not left yet.
    [[nodiscard]] virtual qint64 bytesToWrite() const = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
    /// The port the link listens on, the one a client is sent back to.
    [[nodiscard]] virtual std::uint16_t listenPort() const { return 7171; }
    /// The port of the next listen(); 0 lets the system choose a free one.
    virtual void setListenPort(std::uint16_t port) = 0;
    /// Hands on nothing more from the client until resumeReading(); what it keeps sending waits in
    /// the system's buffers, which holds the client back. A new client starts unpaused.
    virtual void pauseReading() {}
    virtual void resumeReading() {}

Q_SIGNALS:
    /// A client connected; the listening has ended and the link holds it.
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
