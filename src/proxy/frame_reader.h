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

    /// Lets `read(char* into, qint64 room)` put up to `room` bytes straight behind what the reader
    /// holds, sparing a copy; `read` returns how many it put there (0 or less: none). Returns
    /// what `read` returned.
    template <typename Read>
    qint64 feedFrom(qsizetype room, Read&& read) {
        const qsizetype held = makeRoom(room);
        const qint64 got = read(m_buffer.data() + held, static_cast<qint64>(room));
        m_buffer.resize(held + (got > 0 ? static_cast<qsizetype>(got) : 0));
        return got;
    }

    /// The next complete message, or nothing while the next one is still incomplete.
    [[nodiscard]] std::optional<QByteArray> nextMessage();

    /// At the close of the connection: whatever is left short of a whole message, a message cut
    /// off by the close. Empty when the stream ended on a message boundary.
    [[nodiscard]] QByteArray takeRemainder();

private:
    /// Drops what was handed out when that is worth it and grows the buffer by `room` bytes;
    /// returns where they start.
    qsizetype makeRoom(qsizetype room);

    QByteArray m_buffer;
    qsizetype m_start = 0; // bytes of m_buffer already handed out
};

} // namespace kinorell
