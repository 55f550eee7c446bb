#pragma once

// Local processes that try to keep the game client out of Kinorell's one client slot, for tests
// over loopback sockets.

#include <cstdint>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

namespace kinorell::test {

/// Connects, sends `greeting` (nothing when empty), idles, and connects again as soon as it is
/// let go, for as long as it lives.
class ReconnectingPeer {
public:
    ReconnectingPeer(std::uint16_t port, QByteArray greeting = {})
        : m_port(port)
        , m_greeting(std::move(greeting)) {
        connectAgain();
    }

    /// Connections made so far.
    [[nodiscard]] int connections() const { return m_connections; }

private:
    void connectAgain() {
        ++m_connections;
        auto* socket = new QTcpSocket(&m_context);
        QObject::connect(socket, &QTcpSocket::connected, &m_context, [this, socket] {
            if (!m_greeting.isEmpty()) {
                socket->write(m_greeting);
            }
        });
        // Refused or let go: back at once, from the event loop.
        const auto again = [this, socket] {
            socket->deleteLater();
            QTimer::singleShot(0, &m_context, [this] { connectAgain(); });
        };
        QObject::connect(socket, &QTcpSocket::disconnected, &m_context, again);
        QObject::connect(socket, &QTcpSocket::errorOccurred, &m_context,
                         [socket, again](QAbstractSocket::SocketError) {
                             if (socket->state() == QAbstractSocket::UnconnectedState) {
                                 again();
                             }
                         });
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
    }

    // Its sockets are its children: they go with it, and their signals with them.
    QObject m_context;
    std::uint16_t m_port;
    QByteArray m_greeting;
    int m_connections = 0;
};

} // namespace kinorell::test
