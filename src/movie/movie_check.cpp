#include "movie/movie_check.h"

#include "movie/movie_file.h"

namespace kinorell {

QString framingProblem(QByteArrayView data) {
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype left = data.size() - at;
        if (left < 2) {
            return QStringLiteral("its last byte is not a whole message length");
        }
        const auto length = static_cast<qsizetype>(static_cast<unsigned char>(data[at]) |
                                                   (static_cast<unsigned char>(data[at + 1]) << 8));
        if (length > left - 2) {
            return QStringLiteral("the message at byte %1 says %2 bytes but only %3 follow")
                .arg(at)
                .arg(length)
                .arg(left - 2);
        }
        at += 2 + length;
    }
    return {};
}

MovieCheck checkMovie(const Movie& movie, qint64 fileSize) {
    MovieCheck check;
    std::int32_t previousTime = 0;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        const MoviePacket packet = movie.packet(i);
        const QString framing = framingProblem(packet.strData);
        if (!framing.isEmpty()) {
            check.problems.push_back(
                QStringLiteral("packet %1 does not hold whole messages: %2").arg(i).arg(framing));
        }
        if (packet.strData.isEmpty()) {
            check.notes.push_back(QStringLiteral("packet %1 is empty").arg(i));
        }
        if (packet.lngTime < 0) {
            check.notes.push_back(
                QStringLiteral("packet %1 has a negative time (%2 ms)").arg(i).arg(packet.lngTime));
        } else if (i > 1 && packet.lngTime < previousTime) {
            check.notes.push_back(
                QStringLiteral("packet %1 comes at %2 ms, before packet %3 (%4 ms)")
                    .arg(i)
                    .arg(packet.lngTime)
                    .arg(i - 1)
                    .arg(previousTime));
        }
        previousTime = packet.lngTime;
    }
    // The bytes the counted records take: anything past them is ignored by every reader.
    const qint64 extra = fileSize - (kMovieHeaderSize + movie.records().size());
    if (extra > 0) {
        check.notes.push_back(
            QStringLiteral("%1 bytes after the last packet are ignored").arg(extra));
    }
    return check;
}

} // namespace kinorell
