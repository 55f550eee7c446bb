#include "movie/movie_check.h"

#include "movie/movie_records.h"

#include <algorithm>
#include <utility>

namespace kinorell {

void MovieChecker::startPacket(std::int32_t time) {
    endPacket();
    ++m_packet;
    m_time = time;
    m_packetAt = 0;
}

void MovieChecker::take(QByteArrayView piece) {
    if (piece.isEmpty()) {
        return;
    }
    // A packet that goes on with a message begun before it counts once, however many pieces its
    // bytes come in.
    if (m_packetAt == 0 && (m_bodyLeft > 0 || m_lengthHave > 0)) {
        ++m_spanning;
        if (m_firstSpanning == 0) {
            m_firstSpanning = m_openPacket;
        }
    }
    qsizetype at = 0;
    while (at < piece.size()) {
        if (m_bodyLeft > 0) {
            const qsizetype taken =
                static_cast<qsizetype>(std::min<qint64>(m_bodyLeft, piece.size() - at));
            m_bodyLeft -= taken;
            m_bodyHad += taken;
            at += taken;
            continue;
        }
        if (m_lengthHave == 0) {
            m_openPacket = m_packet;
            m_openAt = m_packetAt + at;
        }
        m_length |= static_cast<qint64>(static_cast<unsigned char>(piece[at]))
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
    m_packetAt += piece.size();
}

void MovieChecker::endPacket() {
    if (m_packet == 0) {
        return;
    }
    if (m_packetAt == 0) {
        m_check.notes << QStringLiteral("packet %1 is empty").arg(m_packet);
    }
    if (m_time < 0) {
        m_check.notes
            << QStringLiteral("packet %1 has a negative time (%2 ms)").arg(m_packet).arg(m_time);
    } else if (m_packet > 1 && m_time < m_previousTime) {
        m_check.notes << QStringLiteral("packet %1 comes at %2 ms, before packet %3 (%4 ms)")
                             .arg(m_packet)
                             .arg(m_time)
                             .arg(m_packet - 1)
                             .arg(m_previousTime);
    }
    m_previousTime = m_time;
}

QStringList MovieChecker::takeNotes() {
    return std::exchange(m_check.notes, {});
}

MovieCheck MovieChecker::finish(qint64 recordBytes, qint64 fileSize, const MovieTrailer& trailer) {
    endPacket();
    m_packet = 0;
    MovieCheck check = std::exchange(m_check, {});
    if (m_spanning > 0) {
        check.notes << QStringLiteral("%1 packets go on with a message begun in an earlier packet "
                                      "(the first begins in packet %2); the client reads them "
                                      "as one stream")
                           .arg(m_spanning)
                           .arg(m_firstSpanning);
    }
    if (m_lengthHave > 0) {
        check.problems << QStringLiteral("the movie ends inside the length of a message (the last "
                                         "byte of packet %1)")
                              .arg(m_openPacket);
    } else if (m_bodyLeft > 0) {
        check.problems << QStringLiteral("the movie ends inside a message: the message at byte %1 "
                                         "of packet %2 says %3 bytes but only %4 follow")
                              .arg(m_openAt)
                              .arg(m_openPacket)
                              .arg(m_bodyLeft + m_bodyHad)
                              .arg(m_bodyHad);
    }
    if (!trailer.note.isEmpty()) {
        check.problems
            << QStringLiteral("the trailer of facts is damaged and ignored: %1").arg(trailer.note);
    }
    const qint64 extra = fileSize - recordBytes - trailer.size;
    if (extra > 0) {
        check.notes << QStringLiteral("%1 bytes after the last packet are ignored").arg(extra);
    }
    return check;
}

MovieCheck checkMovie(const Movie& movie, qint64 fileSize, const MovieTrailer& trailer) {
    MovieChecker checker;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        const MoviePacket packet = movie.packet(i);
        checker.startPacket(packet.lngTime);
        checker.take(packet.strData);
    }
    return checker.finish(movie_records::kHeaderSize + movie.records().size(), fileSize, trailer);
}

} // namespace kinorell
