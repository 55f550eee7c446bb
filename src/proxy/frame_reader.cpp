#include "proxy/frame_reader.h"

#include <algorithm>
#include <cstring>

namespace kinorell {
namespace {

constexpr qsizetype kLengthFieldSize = 2;

} // namespace

void FrameReader::feed(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    const qsizetype held = makeRoom(bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + held);
}

qsizetype FrameReader::makeRoom(qsizetype room) {
    // Handed-out bytes are dropped only here, and only once they are at least half of the buffer:
    // one large read full of small messages is then handed out without moving the rest after
    // every message, and each byte is moved at most a bounded number of times overall.
    if (m_start == m_buffer.size()) {
        m_buffer.resize(0); // keeps the allocation for the next read
        m_start = 0;
    } else if (m_start > 0 && m_start >= m_buffer.size() - m_start) {
        // Moved by hand: QByteArray::remove() may give up the front of the allocation instead,
        // and the next growth would then allocate anew.
        const qsizetype rest = m_buffer.size() - m_start;
        std::memmove(m_buffer.data(), m_buffer.constData() + m_start,
                     static_cast<std::size_t>(rest));
        m_buffer.resize(rest);
        m_start = 0;
    }
    const qsizetype held = m_buffer.size();
    m_buffer.resize(held + room);
    return held;
}

std::optional<QByteArray> FrameReader::nextMessage() {
    const qsizetype available = m_buffer.size() - m_start;
    if (available < kLengthFieldSize) {
        return std::nullopt;
    }
    const auto low = static_cast<unsigned char>(m_buffer[m_start]);
    const auto high = static_cast<unsigned char>(m_buffer[m_start + 1]);
    const qsizetype messageSize = kLengthFieldSize + (low | (high << 8));
    if (available < messageSize) {
        return std::nullopt;
    }
    QByteArray message = m_buffer.sliced(m_start, messageSize);
    m_start += messageSize;
    return message;
}

QByteArray FrameReader::takeRemainder() {
    QByteArray rest = m_buffer.sliced(m_start);
    m_buffer.clear();
    m_start = 0;
    return rest;
}

} // namespace kinorell
