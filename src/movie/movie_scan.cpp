#include "movie/movie_scan.h"

#include "movie/movie.h"
#include "movie/movie_file.h"
#include "movie/movie_records.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QIODevice>

namespace kinorell {

namespace {

using movie_records::int32At;
constexpr qint64 kRecordHeaderSize = movie_records::kRecordHeaderSize;
/// Record headers are read this much at a time; a record longer than that is skipped by a seek.
constexpr qint64 kScanChunk = qint64{64} * 1024;

/// The packet count of the header, or the reason the file is not a movie.
std::optional<std::int32_t> readHeader(QIODevice& file, qint64 size, QString& error) {
    if (size < movie_records::kHeaderSize) {
        error = size == 0 ? QStringLiteral("the file is empty")
                          : QStringLiteral("the file is too short to be a Kinorell movie");
        return std::nullopt;
    }
    if (!file.seek(0)) {
        error = QStringLiteral("could not read the file: %1").arg(file.errorString());
        return std::nullopt;
    }
    const QByteArray head = file.read(movie_records::kHeaderSize);
    if (head.size() != movie_records::kHeaderSize) {
        error = QStringLiteral("could not read the file's header");
        return std::nullopt;
    }
    if (static_cast<unsigned char>(head[0]) != kMovieFormatVersion ||
        head[1] != movie_records::kMarker) {
        error = QStringLiteral("the file is not a Kinorell movie");
        return std::nullopt;
    }
    const std::int32_t count = int32At(head.constData() + movie_records::kCountOffset);
    if (count < 0) {
        error = QStringLiteral("the packet count is negative (%1)").arg(count);
        return std::nullopt;
    }
    return count;
}

MovieScan walkRecords(QIODevice& file, qint64 size, std::int32_t count,
                      const MovieRecordVisitor& visit, const std::atomic<bool>* cancel) {
    MovieScan scan;
    QByteArray chunk;
    qint64 chunkStart = 0;
    qint64 at = movie_records::kHeaderSize;
    scan.recordsEnd = at;
    while (scan.packetCount < count) {
        const std::int32_t packet = scan.packetCount + 1;
        if (size - at < kRecordHeaderSize) {
            scan.error = QStringLiteral("packet %1 is cut short: the file ends inside its header")
                             .arg(packet);
            return scan;
        }
        if (at < chunkStart || at + kRecordHeaderSize > chunkStart + chunk.size()) {
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                scan.error = QStringLiteral("the scan was cancelled");
                return scan;
            }
            if (!file.seek(at)) {
                scan.error = QStringLiteral("could not read the file: %1").arg(file.errorString());
                return scan;
            }
            chunk = file.read(std::min(kScanChunk, size - at));
            chunkStart = at;
            if (chunk.size() < kRecordHeaderSize) {
                scan.error = QStringLiteral("the file ended earlier than its size said");
                return scan;
            }
        }
        const char* head = chunk.constData() + (at - chunkStart);
        const std::int32_t length = int32At(head);
        const std::int32_t time = int32At(head + 4);
        if (length < 0 || length > size - at - kRecordHeaderSize) {
            scan.error = QStringLiteral("packet %1 says %2 bytes but only %3 are left")
                             .arg(packet)
                             .arg(length)
                             .arg(size - at - kRecordHeaderSize);
            return scan;
        }
        if (visit) {
            visit(time, length);
        }
        at += kRecordHeaderSize + length;
        scan.packetCount = packet;
        scan.lastTime = time;
        scan.recordsEnd = at;
    }
    return scan;
}

} // namespace

MovieScan scanMovie(QIODevice& file, qint64 size, const MovieRecordVisitor& visit,
                    const std::atomic<bool>* cancel) {
    QString error;
    const std::optional<std::int32_t> count = readHeader(file, size, error);
    if (!count) {
        MovieScan scan;
        scan.error = error;
        return scan;
    }
    return walkRecords(file, size, *count, visit, cancel);
}

MovieSummary summarizeMovieFile(const QString& path, const std::atomic<bool>* cancel) {
    MovieSummary summary;
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, &reason)) {
        summary.error = QStringLiteral("cannot open it: %1").arg(reason);
        return summary;
    }
    summary.size = file.size();
    const std::optional<std::int32_t> count = readHeader(file, summary.size, summary.error);
    if (!count) {
        return summary;
    }
    MovieTrailer trailer = readMovieTrailer(file, summary.size);
    summary.trailerNote = std::move(trailer.note);
    if (trailer.facts) {
        // A sound trailer says it all; the records are only read when the movie plays.
        summary.duration = trailer.facts->duration;
        summary.packetCount = trailer.facts->packetCount;
        summary.facts = std::move(trailer.facts);
        return summary;
    }
    const MovieScan scan = walkRecords(file, summary.size, *count, {}, cancel);
    summary.error = scan.error;
    summary.duration = scan.lastTime;
    summary.packetCount = scan.packetCount;
    return summary;
}

ServerDataTimeline serverDataTimeline(const QString& path, int intervals,
                                      const std::atomic<bool>* cancel) {
    ServerDataTimeline timeline;
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, &reason)) {
        timeline.error = QStringLiteral("cannot open it: %1").arg(reason);
        return timeline;
    }
    // Two numbers per record: the list grows only with records that are really in the file, each
    // of which takes at least 8 bytes of it.
    std::vector<std::pair<std::int32_t, std::int32_t>> records;
    const MovieScan scan = scanMovie(
        file, file.size(),
        [&](std::int32_t time, std::int32_t length) { records.emplace_back(time, length); },
        cancel);
    timeline.error = scan.error;
    for (const auto& [time, length] : records) {
        timeline.length = std::max(timeline.length, time);
    }
    const auto count = std::max(intervals, 1);
    timeline.intervalMs = std::max<std::int32_t>(1, timeline.length / count + 1);
    timeline.bytes.assign(static_cast<std::size_t>(count), 0);
    for (const auto& [time, length] : records) {
        const auto slot = static_cast<std::size_t>(std::max(time, 0) / timeline.intervalMs);
        timeline.bytes[std::min(slot, timeline.bytes.size() - 1)] += length;
    }
    return timeline;
}

} // namespace kinorell
