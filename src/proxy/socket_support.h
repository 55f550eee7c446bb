#pragma once

// What the two socket links share: how a Qt socket's state reads as the relay's state codes, and
// how a connection is ended so that what was written still leaves.

#include "proxy/frame_reader.h"
#include "proxy/link.h"

#include <optional>

#include <QAbstractSocket>
#include <QPointer>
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

/// What a socket fetches from the system at a time, and what a link takes from it at a time. Qt
/// keeps a read buffer of up to this size for the next read and lets larger ones go; a larger one
/// would be allocated and faulted in afresh on every read of a fast stream, which costs more than
/// the extra reads.
inline constexpr qsizetype kReadChunk = qsizetype{16} * 1024;

/// Sets up a connected socket for the relay: no delay for small messages, a bounded read buffer.
inline void prepareSocket(QTcpSocket* socket) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(kReadChunk);
}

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

/// Reads what `socket` has received into `reader` and hands out each whole message, one by one,
/// for as long as `current` still holds that socket and `paused` is false: a handler of one
/// message may let the socket go, or pause the link.
template <typename HandOut>
void deliverMessages(const QPointer<QTcpSocket>& current, const QTcpSocket* socket,
                     FrameReader& reader, const bool& paused, HandOut handOut) {
    if (socket != current) {
        return;
    }
    while (socket == current && !paused) {
        if (std::optional<QByteArray> message = reader.nextMessage()) {
            handOut(*message);
            continue;
        }
        // Reading until the socket has nothing left also tells it to fetch more from the system.
        const qint64 got = reader.feedFrom(
            kReadChunk, [&current](char* into, qint64 room) { return current->read(into, room); });
        if (got <= 0) {
            break;
        }
    }
}

/// Lets go of the connection in `current`: what it still had half-read is forgotten, `receiver`
/// hears nothing more of it, and what was written still leaves (closeGracefully).
inline void releaseSocket(QPointer<QTcpSocket>& current, FrameReader& reader, bool& paused,
                          const QObject* receiver) {
    paused = false;
    if (!current) {
        return;
    }
    QTcpSocket* socket = current;
    current = nullptr;
    reader = FrameReader{};
    QObject::disconnect(socket, nullptr, receiver, nullptr);
    closeGracefully(socket);
}

/// Delivers the messages that a paused link kept back, once the event loop has its turn again:
/// a handler that resumes the link is not re-entered.
template <typename Deliver>
void deliverLater(QObject* link, const QPointer<QTcpSocket>& current, Deliver deliver) {
    if (!current) {
        return;
    }
    QMetaObject::invokeMethod(
        link,
        [socket = current, deliver] {
            if (socket) {
                deliver(socket.data());
            }
        },
        Qt::QueuedConnection);
}

/// The peer closed `socket`: hands out the whole messages that are left (a pause no longer
/// matters: the peer sends nothing more), reports the bytes of a message the close cut off through
/// `cutOff`, which are neither handed out nor kept, then lets the socket go and calls `closed`.
/// Each step runs only while `current` still holds the socket, since a handler may let it go
/// meanwhile.
template <typename HandOut, typename CutOff, typename Closed>
void finishClosedSocket(QPointer<QTcpSocket>& current, const QTcpSocket* socket,
                        FrameReader& reader, bool& paused, const QObject* receiver, HandOut handOut,
                        CutOff cutOff, Closed closed) {
    const bool unpaused = false;
    deliverMessages(current, socket, reader, unpaused, handOut);
    if (socket != current) {
        return;
    }
    const QByteArray remainder = reader.takeRemainder();
    if (!remainder.isEmpty()) {
        cutOff(static_cast<qint64>(remainder.size()));
    }
    if (socket != current) {
        return;
    }
    releaseSocket(current, reader, paused, receiver);
    closed();
}

} // namespace kinorell
