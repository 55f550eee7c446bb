#include "sim/client.h"

#include <utility>

namespace kinorell::sim {

SimClient::SimClient(QObject* parent)
    : QObject(parent) {
    m_clock.start();
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!m_firstMessage.isEmpty()) {
            m_socket.write(std::exchange(m_firstMessage, {}));
        }
        Q_EMIT connected();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &SimClient::onReadyRead);
    // A refused connection never emits disconnected(); the state change covers both.
    connect(&m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState) {
            onDisconnected();
        }
    });
}

SimClient::~SimClient() {
    // The socket outlives the members it reports into: silence it before they go.
    m_socket.disconnect();
    m_socket.abort();
}

void SimClient::login(const QString& host, std::uint16_t port, std::uint32_t account,
                      const QByteArray& password) {
    m_loginReply.reset();
    m_awaitingLoginReply = true;
    connectTo(host, port, loginRequest(account, password));
}

bool SimClient::enterGame(const QByteArray& characterName) {
    if (!m_loginReply || !m_loginReply->hasCharacterList) {
        return false;
    }
    for (const SimCharacter& character : m_loginReply->characters) {
        if (character.name == characterName) {
            const QString host = QStringLiteral("%1.%2.%3.%4")
                                     .arg(character.address[0])
                                     .arg(character.address[1])
                                     .arg(character.address[2])
                                     .arg(character.address[3]);
            enterGame(host, character.port, characterName);
            return true;
        }
    }
    return false;
}

void SimClient::enterGame(const QString& host, std::uint16_t port,
                          const QByteArray& characterName) {
    m_awaitingLoginReply = false;
    connectTo(host, port, gameWorldLogin(characterName, m_clientVersion, 123456, "secret"));
}

void SimClient::send(const QByteArray& bytes) {
    if (isConnected()) {
        m_socket.write(bytes);
    }
}

void SimClient::logout() {
    send(logoutRequest());
}

void SimClient::say(QByteArrayView text) {
    send(sayRequest(text));
}

void SimClient::disconnectFromHost() {
    m_socket.disconnectFromHost();
}

bool SimClient::isConnected() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QList<QByteArray> SimClient::receivedMessages() const {
    QList<QByteArray> messages;
    messages.reserve(m_received.size());
    for (const Received& received : m_received) {
        messages.append(received.message);
    }
    return messages;
}

QList<QByteArray> SimClient::receivedTexts() const {
    QList<QByteArray> texts;
    for (const Received& received : m_received) {
        if (auto text = messageText(received.message)) {
            texts.append(*text);
        }
    }
    return texts;
}

void SimClient::connectTo(const QString& host, std::uint16_t port, QByteArray firstMessage) {
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_disconnectReported = true; // the old connection ends here, on purpose
        m_socket.abort();
    }
    m_reader = FrameReader();
    m_received.clear();
    m_firstMessage = std::move(firstMessage);
    m_disconnectReported = false;
    m_socket.connectToHost(host, port);
}

void SimClient::onReadyRead() {
    m_reader.feed(m_socket.readAll());
    while (auto message = m_reader.nextMessage()) {
        m_received.append({nowNs(), *message});
        if (m_awaitingLoginReply) {
            if (auto reply = parseLoginReply(*message)) {
                m_awaitingLoginReply = false;
                m_loginReply = std::move(reply);
                Q_EMIT messageReceived(*message);
                Q_EMIT loginReplyReceived();
                continue;
            }
        }
        Q_EMIT messageReceived(*message);
    }
}

void SimClient::onDisconnected() {
    if (m_disconnectReported) {
        return;
    }
    m_disconnectReported = true;
    if (m_socket.bytesAvailable() > 0) {
        onReadyRead();
    }
    if (QByteArray rest = m_reader.takeRemainder(); !rest.isEmpty()) {
        m_received.append({nowNs(), rest});
        Q_EMIT messageReceived(rest);
    }
    Q_EMIT disconnected();
}

} // namespace kinorell::sim
