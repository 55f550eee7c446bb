#include "sim/game_server.h"

#include "proxy/frame_reader.h"
#include "proxy/login_messages.h"
#include "sim/messages.h"

#include <random>

#include <QTcpSocket>
#include <QTimer>

namespace kinorell::sim {

QList<ScriptedMessage> scriptedStream(const GameScript& script) {
    std::minstd_rand random(script.seed == 0 ? 1 : script.seed);
    const auto draw = [&random](int low, int high) {
        if (high <= low) {
            return low;
        }
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    const QList<QByteArray> names =
        script.playerNames.isEmpty() ? QList<QByteArray>{"Someone"} : script.playerNames;
    const auto anyName = [&] {
        return names[draw(0, static_cast<int>(names.size()) - 1)];
    };

    QList<ScriptedMessage> stream;
    stream.append({0, firstGameMessage(kScriptPlayerId, script.vipNames).message});
    static const char* const kPhrases[] = {"hi ", "trade with ", "follow ", "heal ", "bye "};
    for (int i = 0; i < script.messageCount; ++i) {
        ScriptedMessage next;
        next.gapMs = draw(script.minGapMs, script.maxGapMs);
        const auto id = static_cast<std::uint32_t>(0x40000000 + draw(0, 50));
        switch (draw(0, 2)) {
        case 0:
            next.bytes = talkMessage(static_cast<std::uint32_t>(i + 1), anyName(),
                                     kPhrases[draw(0, 4)] + anyName());
            break;
        case 1:
            next.bytes = creatureMessage(id, anyName(), static_cast<std::uint8_t>(draw(1, 100)));
            break;
        default:
            next.bytes = healthMessage(id, static_cast<std::uint8_t>(draw(1, 100)));
            break;
        }
        stream.append(next);
    }
    return stream;
}

/// One client connection: waits for the game-world login, then plays the script to it.
class SimGameServer::Session : public QObject {
public:
    Session(SimGameServer& server, QTcpSocket* socket)
        : QObject(&server)
        , m_server(server)
        , m_socket(socket) {
        m_socket->setParent(this);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_next.setSingleShot(true);
        m_chunkTimer.setInterval(1);
        connect(&m_next, &QTimer::timeout, this, &Session::sendNext);
        connect(&m_chunkTimer, &QTimer::timeout, this, &Session::sendChunk);
        connect(m_socket, &QTcpSocket::readyRead, this, &Session::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &Session::onDisconnected);
    }

    void sendRaw(const QByteArray& bytes) {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->write(bytes);
        }
    }

    void closeFromServer() {
        m_next.stop();
        m_chunkTimer.stop();
        m_pending.clear();
        m_socket->disconnectFromHost();
    }

    [[nodiscard]] bool connected() const {
        return m_socket->state() == QAbstractSocket::ConnectedState;
    }

private:
    void onReadyRead() {
        m_reader.feed(m_socket->readAll());
        while (auto message = m_reader.nextMessage()) {
            handle(*message);
        }
    }

    void handle(const QByteArray& message) {
        m_server.m_received.append(message);
        Q_EMIT m_server.messageReceived(message);
        const GameScript& script = m_server.m_script;
        if (protocol::isGameWorldLogin(message) && !m_started) {
            m_started = true;
            const QByteArray name = protocol::gameLoginCharacterName(message, script.clientVersion)
                                        .value_or(QByteArray());
            m_server.m_characters.append(name);
            Q_EMIT m_server.gameLoginReceived(name);
            m_stream = scriptedStream(script);
            sendNext();
        } else if (protocol::isLogout(message)) {
            Q_EMIT m_server.logoutReceived();
            closeFromServer();
        } else if (script.echo) {
            m_socket->write(message);
        }
    }

    void sendNext() {
        if (m_index >= m_stream.size() || !connected()) {
            return;
        }
        const QByteArray& bytes = m_stream[m_index++].bytes;
        m_server.m_sent.append(bytes);
        const int chunk = m_server.m_script.splitChunk;
        if (chunk > 0) {
            m_pending += bytes;
            if (!m_chunkTimer.isActive()) {
                sendChunk();
                m_chunkTimer.start();
            }
        } else {
            m_socket->write(bytes);
        }
        Q_EMIT m_server.messageSent(bytes);

        const int closeAfter = m_server.m_script.closeAfter;
        if (closeAfter >= 0 && m_index >= closeAfter) {
            m_next.stop();
            if (m_pending.isEmpty()) {
                m_socket->disconnectFromHost();
            } else {
                m_closeWhenWritten = true;
            }
            return;
        }
        if (m_index < m_stream.size()) {
            m_next.start(m_stream[m_index].gapMs);
        } else {
            Q_EMIT m_server.scriptFinished();
        }
    }

    void sendChunk() {
        const int chunk = m_server.m_script.splitChunk;
        m_socket->write(m_pending.left(chunk));
        m_pending.remove(0, chunk);
        if (m_pending.isEmpty()) {
            m_chunkTimer.stop();
            if (m_closeWhenWritten) {
                m_socket->disconnectFromHost();
            }
        }
    }

    void onDisconnected() {
        m_next.stop();
        m_chunkTimer.stop();
        if (const QByteArray rest = m_reader.takeRemainder(); !rest.isEmpty()) {
            m_server.m_received.append(rest);
        }
        if (m_server.m_newest == this) {
            m_server.m_newest = nullptr;
        }
        Q_EMIT m_server.connectionClosed();
        deleteLater();
    }

    SimGameServer& m_server;
    QTcpSocket* m_socket;
    FrameReader m_reader;
    QList<ScriptedMessage> m_stream;
    qsizetype m_index = 0;
    bool m_started = false;
    QTimer m_next;
    QTimer m_chunkTimer;
    QByteArray m_pending;
    bool m_closeWhenWritten = false;
};

SimGameServer::SimGameServer(GameScript script, QObject* parent)
    : QObject(parent)
    , m_script(std::move(script)) {
    connect(&m_server, &QTcpServer::newConnection, this, &SimGameServer::onNewConnection);
}

SimGameServer::~SimGameServer() = default;

bool SimGameServer::listen(std::uint16_t port, const QHostAddress& address) {
    return m_server.listen(address, port);
}

void SimGameServer::close() {
    m_server.close();
}

std::uint16_t SimGameServer::port() const {
    return m_server.serverPort();
}

QString SimGameServer::errorString() const {
    return m_server.errorString();
}

bool SimGameServer::hasConnection() const {
    return m_newest != nullptr && m_newest->connected();
}

void SimGameServer::sendRaw(const QByteArray& bytes) {
    if (m_newest != nullptr) {
        m_newest->sendRaw(bytes);
    }
}

void SimGameServer::closeConnection() {
    if (m_newest != nullptr) {
        m_newest->closeFromServer();
    }
}

void SimGameServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        m_newest = new Session(*this, socket);
    }
}

} // namespace kinorell::sim
