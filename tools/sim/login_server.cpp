#include "sim/login_server.h"

#include "proxy/frame_reader.h"
#include "proxy/login_messages.h"

#include <memory>

#include <QTcpSocket>

namespace kinorell::sim {

SimLoginServer::SimLoginServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &SimLoginServer::onNewConnection);
}

SimLoginServer::~SimLoginServer() {
    // The connections are the server's children and go with it; they must not report into the
    // members destroyed before it.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
    }
}

bool SimLoginServer::listen(std::uint16_t port, const QHostAddress& address) {
    return m_server.listen(address, port);
}

void SimLoginServer::close() {
    m_server.close();
}

std::uint16_t SimLoginServer::port() const {
    return m_server.serverPort();
}

QString SimLoginServer::errorString() const {
    return m_server.errorString();
}

QByteArray SimLoginServer::reply() const {
    return loginReply(m_motd, m_characters, m_premiumDays);
}

void SimLoginServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto reader = std::make_shared<FrameReader>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            reader->feed(socket->readAll());
            while (auto message = reader->nextMessage()) {
                if (!protocol::isLoginRequest(*message)) {
                    continue; // a login server reads nothing else; the client may try again
                }
                m_requests.append(*message);
                Q_EMIT loginRequestReceived(*message);
                const QByteArray answer = reply();
                socket->write(answer);
                Q_EMIT replySent(answer);
                socket->disconnectFromHost();
                return;
            }
        });
    }
}

} // namespace kinorell::sim
