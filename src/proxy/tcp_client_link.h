#pragma once

#include "proxy/frame_reader.h"
#include "proxy/link.h"
#include "proxy/relay_timer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace kinorell {

/// The client link over real sockets: a QTcpServer that listens on one (loopback) address. Every
/// connection waits for the slot until it asks for its way into a game; the first to ask takes the
/// slot when it is free, and the others that asked follow in the order they asked, each once the
/// holder is let go.
class TcpClientLink final : public ClientLink {
    Q_OBJECT

public:
    /// At most this many connections wait for the slot at once; a newcomer beyond them lets the
    /// one that has waited longest without asking for its way go (or, when all have asked, the one
    /// that has waited longest). A client asks for its way as soon as it has connected.
    static constexpr std::size_t kMaxWaiting = 8;
    /// While the holder is held back (pauseReading), its socket is looked at this often for a
    /// close that the unread bytes hide.
    static constexpr int kCloseCheckMs = 200;

    /// Listens on `address` and `port`; port 0 takes a free port at the first listen and keeps it
    /// for every later listen, so the client can come back to the same place. `timers` runs the
    /// waiting connections' limit (the event loop's by default).
    TcpClientLink(const QHostAddress& address, std::uint16_t port,
                  const RelayTimerFactory& timers = eventLoopTimers(), QObject* parent = nullptr);
    ~TcpClientLink() override;

    bool listen() override;
    /// The port of the next listen (0: a free one of the system's choice); the listening in
    /// progress, if any, stays where it is until it is closed.
    void setListenPort(std::uint16_t port) override { m_port = port; }
    void close() override;
    void closeToOthers() override;
    void send(const QByteArray& block) override;
    [[nodiscard]] LinkState state() const override;
    [[nodiscard]] qint64 bytesToWrite() const override;
    [[nodiscard]] QString errorString() const override;
    [[nodiscard]] std::uint16_t listenPort() const override { return m_port; }
    void pauseReading() override;
    void resumeReading() override;

    /// Connections waiting for the slot.
    [[nodiscard]] std::size_t waitingCount() const { return m_waiting.size(); }

private:
    struct Waiting;

    void onNewConnection();
    void readWaiting(Waiting* waiting);
    /// Hands the slot to the first waiting connection that asked for its way, once the event loop
    /// has its turn: whoever let the last holder go finishes first.
    void offerSlotLater();
    void offerSlot();
    void takeSlot(Waiting* waiting);
    /// The holder closed its side: what it sent whole is handed on, then it is let go.
    void onHolderClosed(const QTcpSocket* socket);
    /// Lets a waiting connection go; `why` is said unless it left by itself.
    void dropWaiting(Waiting* waiting, const TurnAway* why);
    /// Hands every whole message read so far to the relay; stops as soon as a handler closed the
    /// link.
    void deliverMessages(const QTcpSocket* socket);
    void checkForClose();
    void releaseSocket();

    QHostAddress m_address;
    std::uint16_t m_port;
    RelayTimerFactory m_timers;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    bool m_paused = false;
    bool m_closedToOthers = false;
    bool m_offerPending = false;
    QTimer m_closeCheck;
    QString m_error;
    /// Oldest first.
    std::vector<std::unique_ptr<Waiting>> m_waiting;
    std::uint64_t m_lastWaitingId = 0;
};

} // namespace kinorell
