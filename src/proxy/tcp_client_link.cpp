#include "proxy/tcp_client_link.h"

#include "proxy/socket_support.h"

namespace kinorell {

TcpClientLink::TcpClientLink(const QHostAddress& address, std::uint16_t port, QObject* parent)
    : ClientLink(parent)
    , m_address(address)
    , m_port(port) {
    m_server.setMaxPendingConnections(1);
    connect(&m_server, &QTcpServer::newConnection, this, &TcpClientLink::onNewConnection);
}

TcpClientLink::~TcpClientLink() {
    m_server.close();
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
    }
}

bool TcpClientLink::listen() {
    if (m_socket) {
        // One socket either holds the client or listens: listening again lets the held client go.
        releaseSocket();
    }
    if (m_server.isListening()) {
        return true;
    }
    if (!m_server.listen(m_address, m_port)) {
        m_error = m_server.errorString();
        return false;
    }
    m_error.clear();
    m_port = m_server.serverPort();
    return true;
}

void TcpClientLink::close() {
    m_server.close();
    releaseSocket();
}

void TcpClientLink::send(const QByteArray& block) {
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(block);
    }
}

LinkState TcpClientLink::state() const {
    if (m_socket) {
        return linkStateOf(m_socket->state());
    }
    return m_server.isListening() ? LinkState::Listening : LinkState::Closed;
}

qint64 TcpClientLink::bytesToWrite() const {
    return m_socket ? m_socket->bytesToWrite() : 0;
}

QString TcpClientLink::errorString() const {
    return m_error;
}

void TcpClientLink::onNewConnection() {
    QTcpSocket* socket = m_server.nextPendingConnection();
    // Accepting ends the listening: whoever else knocked at the same moment is turned away.
    m_server.close();
    while (QTcpSocket* extra = m_server.nextPendingConnection()) {
        extra->abort();
        extra->deleteLater();
    }
    if (socket == nullptr) {
        return;
    }
    releaseSocket();
    socket->setParent(this);
    prepareSocket(socket);
    m_socket = socket;
    m_reader = FrameReader{};
    m_paused = false;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { deliverMessages(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        finishClosedSocket(
            m_socket, socket, m_reader, m_paused, this,
            [this](const QByteArray& message) { Q_EMIT blockReceived(message); },
            [this](qint64 bytes) { Q_EMIT messageCutOff(bytes); },
            [this] { Q_EMIT disconnected(); });
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
        if (socket == m_socket) {
            Q_EMIT bytesWritten(bytes);
        }
    });
    Q_EMIT accepted();
    if (socket == m_socket && socket->bytesAvailable() > 0) {
        deliverMessages(socket);
    }
}

void TcpClientLink::deliverMessages(const QTcpSocket* socket) {
    kinorell::deliverMessages(m_socket, socket, m_reader, m_paused,
                              [this](const QByteArray& message) { Q_EMIT blockReceived(message); });
}

void TcpClientLink::pauseReading() {
    m_paused = m_socket != nullptr;
}

void TcpClientLink::resumeReading() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    // What the socket already holds raises no new readyRead().
    deliverLater(this, m_socket, [this](const QTcpSocket* socket) { deliverMessages(socket); });
}

void TcpClientLink::releaseSocket() {
    kinorell::releaseSocket(m_socket, m_reader, m_paused, this);
}

} // namespace kinorell
