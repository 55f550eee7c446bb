#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace kinorell {

/// Reassembles one direction of a TCP connection into whole protocol messages: a 2-byte
/// little-endian length followed by that many bytes. A message split over several reads comes out
/// once, whole; two messages in one read come out one by one. Each message is returned with its
/// length field, exactly as it travelled.
class FrameReader {
public:
    /// Adds bytes as they arrived from the socket.
    void feed(QByteArrayView bytes);

    /// The next complete message, or nothing while the next one is still incomplete.
    [[nodiscard]] std::optional<QByteArray> nextMessage();

    /// At the close of the connection: whatever is left short of a whole message, so that nothing
    /// received is lost. Empty when the stream ended on a message boundary.
    [[nodiscard]] QByteArray takeRemainder();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0; // bytes of m_buffer already handed out
};

} // namespace kinorell
