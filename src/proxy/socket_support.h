#pragma once

// What the two socket links share: how a Qt socket's state reads as the relay's state codes, and
// how a connection is ended so that what was written still leaves.

#include "proxy/link.h"

#include <QAbstractSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kinorell {

[[nodiscard]] inline LinkState linkStateOf(QAbstractSocket::SocketState state) {
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return LinkState::Closed;
    case QAbstractSocket::HostLookupState:
        return LinkState::ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return LinkState::Connecting;
    case QAbstractSocket::ConnectedState:
        return LinkState::Connected;
    case QAbstractSocket::BoundState:
        return LinkState::Open;
    case QAbstractSocket::ListeningState:
        return LinkState::Listening;
    case QAbstractSocket::ClosingState:
        return LinkState::Closing;
    }
    return LinkState::Closed;
}

/// A peer that stops reading must not keep a closed connection alive for ever.
inline constexpr int kLingerLimitMs = 10000;

/// Lets the bytes already written leave, then frees the socket; a peer that never reads them is cut
/// off after kLingerLimitMs.
inline void closeGracefully(QTcpSocket* socket) {
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kLingerLimitMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

} // namespace kinorell
