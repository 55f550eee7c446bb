#include "proxy/tcp_client_link.h"

#include "platform/socket_peer.h"
#include "proxy/login_messages.h"
#include "proxy/socket_support.h"

#include <algorithm>

namespace kinorell {

/// A connection that waits for the slot: what it sent so far, and the way it asked for once it
/// has.
struct TcpClientLink::Waiting {
    /// Tells it from a later one that the allocator placed at the same address.
    std::uint64_t id = 0;
    QTcpSocket* socket = nullptr;
    FrameReader reader;
    std::unique_ptr<RelayTimer> limit;
    /// Its login request or game-world login; empty while it has not asked.
    QByteArray way;
};

namespace {

/// The messages by which a client asks for its way into a game: to the login server, or to a game
/// world (of a real server or of a movie).
bool asksForAWay(const QByteArray& message) {
    return protocol::isLoginRequest(message) || protocol::isGameWorldLogin(message);
}

void letGo(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

} // namespace

TcpClientLink::TcpClientLink(const QHostAddress& address, std::uint16_t port,
                             const RelayTimerFactory& timers, QObject* parent)
    : ClientLink(parent)
    , m_address(address)
    , m_port(port)
    , m_timers(timers) {
    connect(&m_server, &QTcpServer::newConnection, this, &TcpClientLink::onNewConnection);
    m_closeCheck.setInterval(kCloseCheckMs);
    connect(&m_closeCheck, &QTimer::timeout, this, &TcpClientLink::checkForClose);
}

TcpClientLink::~TcpClientLink() {
    m_server.close();
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
    }
    for (const std::unique_ptr<Waiting>& waiting : m_waiting) {
        QObject::disconnect(waiting->socket, nullptr, this, nullptr);
        letGo(waiting->socket);
    }
}

bool TcpClientLink::listen() {
    if (m_socket) {
        // Listening again lets the held client go.
        releaseSocket();
    }
    m_closedToOthers = false;
    offerSlotLater();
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
    m_closedToOthers = false;
    offerSlotLater();
}

void TcpClientLink::closeToOthers() {
    if (!m_socket) {
        return;
    }
    m_closedToOthers = true;
    m_server.close();
    const TurnAway why = TurnAway::GameStarted;
    while (!m_waiting.empty()) {
        dropWaiting(m_waiting.front().get(), &why);
    }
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
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_closedToOthers) {
            letGo(socket);
            continue;
        }
        if (m_waiting.size() >= kMaxWaiting) {
            // One that has not asked for its way goes first: one that has is a client waiting for
            // the holder, which a crowd of idle connections must not push out.
            const auto idle = std::find_if(m_waiting.begin(), m_waiting.end(),
                                           [](const auto& w) { return w->way.isEmpty(); });
            const TurnAway why = TurnAway::Crowded;
            dropWaiting(idle != m_waiting.end() ? idle->get() : m_waiting.front().get(), &why);
        }
        socket->setParent(this);
        prepareSocket(socket);
        auto waiting = std::make_unique<Waiting>();
        Waiting* raw = waiting.get();
        raw->id = ++m_lastWaitingId;
        raw->socket = socket;
        raw->limit = m_timers([this, id = raw->id] {
            // Not here: dropping it ends the timer that calls this.
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    const auto at = std::find_if(m_waiting.begin(), m_waiting.end(),
                                                 [id](const auto& w) { return w->id == id; });
                    if (at != m_waiting.end()) {
                        const TurnAway why = TurnAway::NoWayAsked;
                        dropWaiting(at->get(), &why);
                    }
                },
                Qt::QueuedConnection);
        });
        raw->limit->start(kWayToGameLimitMs);
        m_waiting.push_back(std::move(waiting));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readWaiting(raw); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, raw] { dropWaiting(raw, nullptr); });
        readWaiting(raw);
    }
}

void TcpClientLink::readWaiting(Waiting* waiting) {
    // A connection that asked waits with its way and reads nothing more until it has the slot;
    // what it sends meanwhile stays in the system's buffers.
    while (waiting->way.isEmpty()) {
        if (std::optional<QByteArray> message = waiting->reader.nextMessage()) {
            // Anything else before the way is not the client's: it is dropped.
            if (asksForAWay(*message)) {
                // From now on it waits only for the holder, whose way is bounded in time itself.
                waiting->limit->stop();
                waiting->way = std::move(*message);
                offerSlot();
                return;
            }
            continue;
        }
        QTcpSocket* socket = waiting->socket;
        const qint64 got = waiting->reader.feedFrom(
            kReadChunk, [socket](char* into, qint64 room) { return socket->read(into, room); });
        if (got <= 0) {
            return;
        }
    }
}

void TcpClientLink::offerSlotLater() {
    if (m_offerPending) {
        return;
    }
    m_offerPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_offerPending = false;
            offerSlot();
        },
        Qt::QueuedConnection);
}

void TcpClientLink::offerSlot() {
    if (m_socket || m_closedToOthers || m_offerPending) {
        return;
    }
    const auto first = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [](const auto& waiting) { return !waiting->way.isEmpty(); });
    if (first != m_waiting.end()) {
        takeSlot(first->get());
    }
}

void TcpClientLink::takeSlot(Waiting* waiting) {
    const auto at = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [waiting](const auto& w) { return w.get() == waiting; });
    const std::unique_ptr<Waiting> taken = std::move(*at);
    m_waiting.erase(at);
    QTcpSocket* socket = taken->socket;
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_socket = socket;
    m_reader = std::move(taken->reader);
    m_paused = false;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { deliverMessages(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onHolderClosed(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
        if (socket == m_socket) {
            Q_EMIT bytesWritten(bytes);
        }
    });
    Q_EMIT accepted();
    if (socket != m_socket) {
        return;
    }
    Q_EMIT blockReceived(taken->way);
    // What followed the way, read already or still in the socket.
    deliverMessages(socket);
    if (socket == m_socket && socket->state() != QAbstractSocket::ConnectedState) {
        // It left while it waited: its close came before it held the slot.
        onHolderClosed(socket);
    }
}

void TcpClientLink::onHolderClosed(const QTcpSocket* socket) {
    finishClosedSocket(
        m_socket, socket, m_reader, m_paused, this,
        [this](const QByteArray& message) { Q_EMIT blockReceived(message); },
        [this](qint64 bytes) { Q_EMIT messageCutOff(bytes); },
        [this] {
            m_closeCheck.stop();
            offerSlotLater();
            Q_EMIT disconnected();
        });
}

void TcpClientLink::dropWaiting(Waiting* waiting, const TurnAway* why) {
    const auto at = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [waiting](const auto& w) { return w.get() == waiting; });
    if (at == m_waiting.end()) {
        return;
    }
    const std::unique_ptr<Waiting> dropped = std::move(*at);
    m_waiting.erase(at);
    QObject::disconnect(dropped->socket, nullptr, this, nullptr);
    letGo(dropped->socket);
    if (why != nullptr) {
        Q_EMIT turnedAway(*why);
    }
}

void TcpClientLink::deliverMessages(const QTcpSocket* socket) {
    kinorell::deliverMessages(m_socket, socket, m_reader, m_paused,
                              [this](const QByteArray& message) { Q_EMIT blockReceived(message); });
}

void TcpClientLink::pauseReading() {
    m_paused = m_socket != nullptr;
    if (m_paused) {
        m_closeCheck.start();
    }
}

void TcpClientLink::resumeReading() {
    m_closeCheck.stop();
    if (!m_paused) {
        return;
    }
    m_paused = false;
    // What the socket already holds raises no new readyRead().
    deliverLater(this, m_socket, [this](const QTcpSocket* socket) { deliverMessages(socket); });
}

void TcpClientLink::checkForClose() {
    if (!m_socket || !m_paused) {
        m_closeCheck.stop();
        return;
    }
    if (!platform::peerHasClosed(m_socket->socketDescriptor())) {
        return;
    }
    // The client has gone: what it sent and the relay held back can reach nobody now.
    releaseSocket();
    offerSlotLater();
    Q_EMIT disconnected();
}

void TcpClientLink::releaseSocket() {
    m_closeCheck.stop();
    kinorell::releaseSocket(m_socket, m_reader, m_paused, this);
}

} // namespace kinorell
