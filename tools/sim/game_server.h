#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace kinorell::sim {

/// What a simulated game server sends after a game-world login: the first game message with the
/// VIP list, then `messageCount` further messages (creatures and talk naming the players), each
/// after a gap drawn between `minGapMs` and `maxGapMs`. The same script and seed always give the
/// same stream.
struct GameScript {
    int messageCount = 20;
    int minGapMs = 50;
    int maxGapMs = 300;
    QList<QByteArray> playerNames = {"Aldric", "Brisa Moon", "Corvin"};
    QList<QByteArray> vipNames = {"Dalla", "Eodric", "Fenwick the Bold"};
    std::uint32_t seed = 1;
    /// The client build whose game-world login layout the server reads the character name from.
    int clientVersion = 4;
    /// Close the connection once this many messages (the first included) have gone; -1: never.
    int closeAfter = -1;
    /// When above 0, every message leaves in pieces of this many bytes, about a millisecond apart,
    /// so that the other side receives it over many reads.
    int splitChunk = 0;
    /// Send every ordinary client message straight back (for round-trip measurements).
    bool echo = false;
};

/// The player id in the first message of every scripted stream.
inline constexpr std::uint32_t kScriptPlayerId = 0x10203040;

/// One message of a scripted stream and the gap before it (0 for the first).
struct ScriptedMessage {
    int gapMs = 0;
    QByteArray bytes;
};

/// The stream a script gives; the first message is the one carrying the VIP list.
[[nodiscard]] QList<ScriptedMessage> scriptedStream(const GameScript& script);

/// A game server: on a game-world login it plays its script to that connection; it closes the
/// connection on a logout. It keeps everything it received and sent, for tests to compare.
class SimGameServer : public QObject {
    Q_OBJECT

public:
    explicit SimGameServer(GameScript script = {}, QObject* parent = nullptr);
    ~SimGameServer() override;

    /// Listens on `address` and `port`; 0 picks a free port (see port()). False when impossible.
    bool listen(std::uint16_t port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    void close();
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] QString errorString() const;

    void setScript(const GameScript& script) { m_script = script; }
    [[nodiscard]] const GameScript& script() const { return m_script; }

    /// Every message received from clients, in order (the game-world logins included).
    [[nodiscard]] const QList<QByteArray>& received() const { return m_received; }
    /// Every message sent to clients, in order, whole (also when it left in pieces).
    [[nodiscard]] const QList<QByteArray>& sent() const { return m_sent; }
    /// The character names of the game-world logins received, in order.
    [[nodiscard]] const QList<QByteArray>& loggedInCharacters() const { return m_characters; }
    /// Connections accepted so far.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    [[nodiscard]] bool hasConnection() const;

    /// Writes bytes as they stand (no framing) to the newest connection.
    void sendRaw(const QByteArray& bytes);
    /// Closes the newest connection from the server's side.
    void closeConnection();

Q_SIGNALS:
    void gameLoginReceived(const QByteArray& characterName);
    void messageReceived(const QByteArray& message);
    void messageSent(const QByteArray& message);
    /// Every message of the script has been sent to the connection.
    void scriptFinished();
    void logoutReceived();
    void connectionClosed();

private:
    class Session;
    friend class Session;

    void onNewConnection();

    QTcpServer m_server;
    GameScript m_script;
    QList<QByteArray> m_received;
    QList<QByteArray> m_sent;
    QList<QByteArray> m_characters;
    int m_connectionCount = 0;
    Session* m_newest = nullptr;
};

} // namespace kinorell::sim
