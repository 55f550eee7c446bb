#include "movie/movie_check.h"

#include "movie/movie_records.h"

#include <cstdint>

namespace kinorell {

namespace {

/// Reads the packets as one stream of messages, remembering where the open message began.
class StreamFraming {
public:
    /// Takes the bytes of packet `packet`.
    void take(std::int32_t packet, QByteArrayView data) {
        if (isInsideMessage() && !data.isEmpty()) {
            ++m_spanning;
            if (m_firstSpanning == 0) {
                m_firstSpanning = m_openPacket;
            }
        }
        qsizetype at = 0;
        while (at < data.size()) {
            if (m_bodyLeft > 0) {
                const qsizetype taken = std::min<qsizetype>(m_bodyLeft, data.size() - at);
                m_bodyLeft -= taken;
                m_bodyHad += taken;
                at += taken;
                continue;
            }
            if (m_lengthHave == 0) {
                m_openPacket = packet;
                m_openAt = at;
            }
            m_length |= static_cast<qsizetype>(static_cast<unsigned char>(data[at]))
                        << (8 * m_lengthHave);
            ++m_lengthHave;
            ++at;
            if (m_lengthHave == 2) {
                m_bodyLeft = m_length;
                m_bodyHad = 0;
                m_lengthHave = 0;
                m_length = 0;
            }
        }
    }

    [[nodiscard]] bool isInsideMessage() const { return m_bodyLeft > 0 || m_lengthHave > 0; }

    /// Why the stream does not end where a message ends; empty when it does.
    [[nodiscard]] QString endProblem() const {
        if (m_lengthHave > 0) {
            return QStringLiteral("the movie ends inside the length of a message (the last byte "
                                  "of packet %1)")
                .arg(m_openPacket);
        }
        if (m_bodyLeft > 0) {
            return QStringLiteral("the movie ends inside a message: the message at byte %1 of "
                                  "packet %2 says %3 bytes but only %4 follow")
                .arg(m_openAt)
                .arg(m_openPacket)
                .arg(m_bodyLeft + m_bodyHad)
                .arg(m_bodyHad);
        }
        return {};
    }

    /// How many packets go on with a message begun before them, and the packet of the first such
    /// message.
    [[nodiscard]] std::int32_t spanning() const { return m_spanning; }
    [[nodiscard]] std::int32_t firstSpanning() const { return m_firstSpanning; }

private:
    qsizetype m_bodyLeft = 0;
    qsizetype m_bodyHad = 0;
    int m_lengthHave = 0;
    qsizetype m_length = 0;
    std::int32_t m_openPacket = 0;
    qsizetype m_openAt = 0;
    std::int32_t m_spanning = 0;
    std::int32_t m_firstSpanning = 0;
};

} // namespace

MovieCheck checkMovie(const Movie& movie, qint64 fileSize, const MovieTrailer& trailer) {
    MovieCheck check;
    StreamFraming framing;
    std::int32_t previousTime = 0;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        const MoviePacket packet = movie.packet(i);
        framing.take(i, packet.strData);
        if (packet.strData.isEmpty()) {
            check.notes << QStringLiteral("packet %1 is empty").arg(i);
        }
        if (packet.lngTime < 0) {
            check.notes << QStringLiteral("packet %1 has a negative time (%2 ms)")
                               .arg(i)
                               .arg(packet.lngTime);
        } else if (i > 1 && packet.lngTime < previousTime) {
            check.notes << QStringLiteral("packet %1 comes at %2 ms, before packet %3 (%4 ms)")
                               .arg(i)
                               .arg(packet.lngTime)
                               .arg(i - 1)
                               .arg(previousTime);
        }
        previousTime = packet.lngTime;
    }
    if (framing.spanning() > 0) {
        check.notes << QStringLiteral("%1 packets go on with a message begun in an earlier packet "
                                      "(the first begins in packet %2); the client reads them "
                                      "as one stream")
                           .arg(framing.spanning())
                           .arg(framing.firstSpanning());
    }
    if (const QString end = framing.endProblem(); !end.isEmpty()) {
        check.problems << end;
    }
    if (!trailer.note.isEmpty()) {
        check.problems
            << QStringLiteral("the trailer of facts is damaged and ignored: %1").arg(trailer.note);
    }
    const qint64 extra =
        fileSize - movie_records::kHeaderSize - movie.records().size() - trailer.size;
    if (extra > 0) {
        check.notes << QStringLiteral("%1 bytes after the last packet are ignored").arg(extra);
    }
    return check;
}

} // namespace kinorell
