#pragma once

#include "proxy/frame_reader.h"
#include "proxy/link.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace kinorell {

/// The client link over a real socket: a QTcpServer that listens on one (loopback) address and,
/// when the client connects, takes that one connection and stops listening, so a second client is
/// refused.
class TcpClientLink final : public ClientLink {
    Q_OBJECT

public:
    /// Listens on `address` and `port`; port 0 takes a free port at the first listen and keeps it
    /// for every later listen, so the client can come back to the same place.
    TcpClientLink(const QHostAddress& address, std::uint16_t port, QObject* parent = nullptr);
    ~TcpClientLink() override;

    bool listen() override;
    /// The port of the next listen (0: a free one of the system's choice); the listening in
    /// progress, if any, stays where it is until it is closed.
    void setListenPort(std::uint16_t port) override { m_port = port; }
    void close() override;
    void send(const QByteArray& block) override;
    [[nodiscard]] LinkState state() const override;
    [[nodiscard]] qint64 bytesToWrite() const override;
    [[nodiscard]] QString errorString() const override;
    [[nodiscard]] std::uint16_t listenPort() const override { return m_port; }
    void pauseReading() override;
    void resumeReading() override;

private:
    void onNewConnection();
    /// Hands every whole message read so far to the relay; stops as soon as a handler closed the
    /// link.
    void deliverMessages(const QTcpSocket* socket);
    void releaseSocket();

    QHostAddress m_address;
    std::uint16_t m_port;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    bool m_paused = false;
    QString m_error;
};

} // namespace kinorell
