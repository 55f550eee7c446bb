#pragma once

#include "proxy/frame_reader.h"
#include "proxy/link.h"

#include <QPointer>

class QTcpSocket;

namespace kinorell {

/// The server link over a real socket. Each connect uses a fresh socket, so nothing left of an
/// earlier connection (late data, a late error) can reach the relay as if it came from the new one.
class TcpServerLink final : public ServerLink {
    Q_OBJECT

public:
    explicit TcpServerLink(QObject* parent = nullptr);
    ~TcpServerLink() override;

    void connectToServer(const QString& host, std::uint16_t port) override;
    void close() override;
    void send(const QByteArray& block) override;
    [[nodiscard]] LinkState state() const override;
    [[nodiscard]] qint64 bytesToWrite() const override;
    void pauseReading() override;
    void resumeReading() override;

private:
    void deliverMessages(const QTcpSocket* socket);
    void releaseSocket();

    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    bool m_paused = false;
    bool m_failed = false; ///< the last connection attempt or connection ended in an error
};

} // namespace kinorell
