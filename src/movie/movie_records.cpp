#include "movie/movie_records.h"

namespace kinorell::movie_records {

QByteArray header(std::int32_t count) {
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    out[0] = static_cast<char>(kMovieFormatVersion);
    out[1] = kMarker;
    putInt32(out.data() + kCountOffset, count);
    return out;
}

QString headerFault(const char* bytes, qint64 size) {
    if (size < 2) {
        return size <= 0 ? QStringLiteral("the file is empty")
                         : QStringLiteral("the file is too short to be a Kinorell movie");
    }
    const auto version = static_cast<unsigned char>(bytes[0]);
    const auto marker = static_cast<unsigned char>(bytes[1]);
    if (version != kMovieFormatVersion) {
        return QStringLiteral("the file is not a Kinorell movie (version %1, expected %2)")
            .arg(version)
            .arg(kMovieFormatVersion);
    }
    if (marker != static_cast<unsigned char>(kMarker)) {
        return QStringLiteral("the file is not a Kinorell movie (marker %1, expected %2)")
            .arg(marker)
            .arg(int(kMarker));
    }
    if (size < kHeaderSize) {
        return QStringLiteral("the file ends inside its packet count (%1 bytes)").arg(size);
    }
    return {};
}

QString countFault(std::int32_t count, qint64 size, qint64 maxFileSize) {
    const qint64 left = size - kHeaderSize;
    if (count < 0) {
        return QStringLiteral("the packet count is negative (%1)").arg(count);
    }
    if (count > left / kRecordHeaderSize) {
        return QStringLiteral("the file says %1 packets but its %2 bytes left can hold at most %3")
            .arg(count)
            .arg(left)
            .arg(left / kRecordHeaderSize);
    }
    if (qint64{count} * kRecordHeaderSize > maxFileSize - kHeaderSize) {
        return tooLargeText(maxFileSize);
    }
    return {};
}

QString tooLargeText(qint64 maxFileSize) {
    return QStringLiteral("the movie is larger than %1 bytes, the most Kinorell loads")
        .arg(maxFileSize);
}

void appendRecord(QByteArray& out, std::int32_t time, QByteArrayView data) {
    char head[kRecordHeaderSize];
    putInt32(head, static_cast<std::int32_t>(data.size()));
    putInt32(head + 4, time);
    out.append(head, kRecordHeaderSize);
    out.append(data.data(), data.size());
}

QString recordFaultText(RecordFault fault, std::int32_t packet, qint64 left,
                        const char* headerBytes) {
    switch (fault) {
    case RecordFault::None:
        break;
    case RecordFault::HeaderCutShort:
        return QStringLiteral("packet %1 is cut short: its header needs 8 bytes but only %2 are "
                              "left")
            .arg(packet)
            .arg(left);
    case RecordFault::NegativeLength:
        return QStringLiteral("packet %1 says it has %2 bytes")
            .arg(packet)
            .arg(int32At(headerBytes));
    case RecordFault::DataCutShort:
        return QStringLiteral("packet %1 says %2 bytes but only %3 are left")
            .arg(packet)
            .arg(int32At(headerBytes))
            .arg(left - kRecordHeaderSize);
    }
    return {};
}

} // namespace kinorell::movie_records
