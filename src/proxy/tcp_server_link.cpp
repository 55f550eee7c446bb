#include "proxy/tcp_server_link.h"

#include "proxy/socket_support.h"

namespace kinorell {

namespace {

/// The error numbers the log has always shown are those of the system's socket layer; Qt's own
/// enumeration would print a refused connection as 0. Errors without such a number keep Qt's.
int socketErrorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    default:
        return static_cast<int>(error);
    }
}

} // namespace

TcpServerLink::TcpServerLink(QObject* parent)
    : ServerLink(parent) {}

TcpServerLink::~TcpServerLink() {
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
    }
}

void TcpServerLink::connectToServer(const QString& host, std::uint16_t port) {
    releaseSocket();
    m_failed = false;
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == m_socket) {
            prepareSocket(socket);
            Q_EMIT connected();
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { deliverMessages(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
        if (socket == m_socket) {
            Q_EMIT bytesWritten(bytes);
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        finishClosedSocket(
            m_socket, socket, m_reader, m_paused, this,
            [this](const QByteArray& message) { Q_EMIT blockReceived(message); },
            [this](qint64 bytes) { Q_EMIT messageCutOff(bytes); },
            [this] { Q_EMIT disconnected(); });
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                // The server closing its side is a close, reported by disconnected(), not an error.
                if (socket != m_socket || error == QAbstractSocket::RemoteHostClosedError) {
                    return;
                }
                m_failed = true;
                Q_EMIT errorOccurred(socketErrorNumber(error), socket->errorString());
            });
    socket->connectToHost(host, port);
}

void TcpServerLink::close() {
    releaseSocket();
    m_failed = false;
}

void TcpServerLink::send(const QByteArray& block) {
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(block);
    }
}

qint64 TcpServerLink::bytesToWrite() const {
    return m_socket ? m_socket->bytesToWrite() : 0;
}

LinkState TcpServerLink::state() const {
    if (!m_socket) {
        return m_failed ? LinkState::Error : LinkState::Closed;
    }
    if (m_failed && m_socket->state() == QAbstractSocket::UnconnectedState) {
        return LinkState::Error;
    }
    return linkStateOf(m_socket->state());
}

void TcpServerLink::deliverMessages(const QTcpSocket* socket) {
    kinorell::deliverMessages(m_socket, socket, m_reader, m_paused,
                              [this](const QByteArray& message) { Q_EMIT blockReceived(message); });
}

void TcpServerLink::pauseReading() {
    m_paused = m_socket != nullptr;
}

void TcpServerLink::resumeReading() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    // What the socket already holds raises no new readyRead().
    deliverLater(this, m_socket, [this](const QTcpSocket* socket) { deliverMessages(socket); });
}

void TcpServerLink::releaseSocket() {
    kinorell::releaseSocket(m_socket, m_reader, m_paused, this);
}

} // namespace kinorell
