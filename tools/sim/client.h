#pragma once

#include "proxy/frame_reader.h"
#include "sim/messages.h"

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace kinorell::sim {

/// A scripted game client. It logs in, reads the character list, enters the world of a chosen
/// character at the address the list gives, and keeps every message it receives with the moment it
/// arrived. Everything is asynchronous: watch the signals (or wait on them in a test).
class SimClient : public QObject {
    Q_OBJECT

public:
    /// One message as it arrived, with nanoseconds since the client was made.
    struct Received {
        qint64 atNs = 0;
        QByteArray message;
    };

    explicit SimClient(QObject* parent = nullptr);
    ~SimClient() override;

    /// The client build: it decides the layout of the game-world login (1 and 2 short, 3 and 4
    /// long).
    void setClientVersion(int version) { m_clientVersion = version; }
    [[nodiscard]] int clientVersion() const { return m_clientVersion; }

    /// Connects to a login server (or to Kinorell) and sends a login request once connected. The
    /// first message that comes back is read as the login reply (loginReplyReceived).
    void login(const QString& host, std::uint16_t port, std::uint32_t account,
               const QByteArray& password);

    /// The last login reply read; nothing before one has come.
    [[nodiscard]] const std::optional<LoginReplyContents>& loginReply() const {
        return m_loginReply;
    }

    /// Enters the world of `characterName` at the address and port that the last character list
    /// gives for it. False when there is no list or the name is not in it.
    bool enterGame(const QByteArray& characterName);
    /// Enters the world at an address of the caller's choosing.
    void enterGame(const QString& host, std::uint16_t port, const QByteArray& characterName);

    /// Sends one message as it stands (framed or not: the bytes go out unchanged).
    void send(const QByteArray& bytes);
    /// Sends the logout message.
    void logout();
    /// Says `text` aloud in the game.
    void say(QByteArrayView text);
    /// Closes the connection from the client's side.
    void disconnectFromHost();

    [[nodiscard]] bool isConnected() const;
    /// Every message received since the last login() or enterGame(), in order.
    [[nodiscard]] const QList<Received>& received() const { return m_received; }
    [[nodiscard]] QList<QByteArray> receivedMessages() const;
    /// The texts of the message boxes and status texts received (see messageText()).
    [[nodiscard]] QList<QByteArray> receivedTexts() const;
    /// Nanoseconds since the client was made, on the clock of received().
    [[nodiscard]] qint64 nowNs() const { return m_clock.nsecsElapsed(); }

Q_SIGNALS:
    void connected();
    void loginReplyReceived();
    void messageReceived(const QByteArray& message);
    /// The other side closed, or the connection was refused or lost.
    void disconnected();

private:
    void connectTo(const QString& host, std::uint16_t port, QByteArray firstMessage);
    void onReadyRead();
    void onDisconnected();

    QTcpSocket m_socket;
    FrameReader m_reader;
    QElapsedTimer m_clock;
    int m_clientVersion = 4;
    QByteArray m_firstMessage;
    bool m_awaitingLoginReply = false;
    bool m_disconnectReported = true;
    std::optional<LoginReplyContents> m_loginReply;
    QList<Received> m_received;
};

} // namespace kinorell::sim
