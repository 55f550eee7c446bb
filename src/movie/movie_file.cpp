#include "movie/movie_file.h"

#include "movie/movie_layout.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace kinorell {

namespace {

using movie_layout::int32At;
using movie_layout::kMarker;
constexpr qint64 kRecordHeaderSize = Movie::kRecordHeaderSize;
/// The reader asks the device for this much at a time.
constexpr qint64 kReadChunk = qint64{1024} * 1024;

void appendInt32(QByteArray& out, std::int32_t value) {
    char bytes[4];
    movie_layout::putInt32(bytes, value);
    out.append(bytes, 4);
}

QByteArray header(std::int32_t count) {
    QByteArray out;
    out.append(static_cast<char>(kMovieFormatVersion));
    out.append(kMarker);
    appendInt32(out, count);
    return out;
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

QString number(qint64 value) {
    return QString::number(value);
}

// Reads exactly `size` bytes into `buffer`, telling a device error apart from a stream that ends
// before the size it was said to have; `unread` is how much of that size was still to come.
bool readExactly(QIODevice& in, char* buffer, qint64 size, qint64 unread, QString* reason) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in.read(buffer + done, size - done);
        if (got < 0) {
            *reason = QStringLiteral("could not read the file: %1").arg(in.errorString());
            return false;
        }
        if (got == 0) {
            *reason = QStringLiteral("the file ended %1 bytes earlier than its size said")
                          .arg(number(unread - done));
            return false;
        }
        done += got;
    }
    return true;
}

// Why a write or a save failed. Qt can leave a short write without a reason ("Unknown error"); the
// system's own, taken right after the call, says what happened ("No space left on device").
QString writeFailure(const QFileDevice& file, int systemError) {
    if (systemError != 0 && (file.error() == QFileDevice::NoError ||
                             file.errorString() == QStringLiteral("Unknown error"))) {
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
    if (file.errorString().isEmpty() && systemError == 0) {
        return QStringLiteral("the data was not all written");
    }
    return file.errorString();
}

QString tooLarge(qint64 maxFileSize) {
    return QStringLiteral("the movie is larger than %1 bytes, the most Kinorell loads")
        .arg(number(maxFileSize));
}

// The reader proper; readMovie adds the guard against running out of memory.
bool readInto(QIODevice& in, qint64 size, Movie& movie, QString* error, qint64 maxFileSize,
              const std::atomic<bool>* cancel) {
    QString reason;
    auto fail = [&](const QString& text) {
        setError(error, text);
        return false;
    };

    if (size < 2) {
        return fail(size <= 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("the file is too short to be a Kinorell movie"));
    }
    char head[kMovieHeaderSize];
    if (!readExactly(in, head, 2, size, &reason)) {
        return fail(reason);
    }
    const auto version = static_cast<unsigned char>(head[0]);
    const auto marker = static_cast<unsigned char>(head[1]);
    if (version != kMovieFormatVersion) {
        return fail(QStringLiteral("the file is not a Kinorell movie (version %1, expected %2)")
                        .arg(version)
                        .arg(kMovieFormatVersion));
    }
    if (marker != static_cast<unsigned char>(kMarker)) {
        return fail(QStringLiteral("the file is not a Kinorell movie (marker %1, expected %2)")
                        .arg(marker)
                        .arg(int(kMarker)));
    }
    if (size < kMovieHeaderSize) {
        return fail(
            QStringLiteral("the file ends inside its packet count (%1 bytes)").arg(number(size)));
    }
    if (!readExactly(in, head + 2, 4, size - 2, &reason)) {
        return fail(reason);
    }
    const std::int32_t count = int32At(head + 2);
    const qint64 left = size - kMovieHeaderSize; // the bytes the records may take
    if (count < 0) {
        return fail(QStringLiteral("the packet count is negative (%1)").arg(count));
    }
    // Every record takes at least its 8-byte header, so a count that the rest of the file, or the
    // largest movie loaded, cannot hold is refused before anything is read for it.
    if (count > left / kRecordHeaderSize) {
        return fail(QStringLiteral("the file says %1 packets but its %2 bytes left can hold at "
                                   "most %3")
                        .arg(count)
                        .arg(number(left))
                        .arg(number(left / kRecordHeaderSize)));
    }
    const qint64 maxRecordBytes = maxFileSize - kMovieHeaderSize;
    if (qint64{count} * kRecordHeaderSize > maxRecordBytes) {
        return fail(tooLarge(maxFileSize));
    }

    // The records are read straight into the movie's buffer in chunks, and the buffer grows with
    // what has arrived: never with the count or a length the file claims, and never past the
    // bytes the stream holds.
    Movie loaded;
    MovieRecordsBuilder builder(loaded);
    QByteArray& buffer = builder.buffer();
    const auto ceiling = static_cast<qsizetype>(std::min(left, maxRecordBytes));
    qint64 unread = left;
    qsizetype parsed = 0; // where the next record starts
    std::int32_t done = 0;
    while (done < count) {
        // Marks every record the buffer holds whole, checking each length against the bytes the
        // stream has left.
        while (done < count) {
            const qint64 here = left - parsed;
            const std::int32_t packet = done + 1;
            if (here < kRecordHeaderSize) {
                return fail(QStringLiteral("packet %1 is cut short: its header needs 8 bytes but "
                                           "only %2 are left")
                                .arg(packet)
                                .arg(number(here)));
            }
            const qint64 have = buffer.size() - parsed;
            if (have < kRecordHeaderSize) {
                break;
            }
            const std::int32_t length = int32At(buffer.constData() + parsed);
            if (length < 0) {
                return fail(
                    QStringLiteral("packet %1 says it has %2 bytes").arg(packet).arg(length));
            }
            if (length > here - kRecordHeaderSize) {
                return fail(QStringLiteral("packet %1 says %2 bytes but only %3 are left")
                                .arg(packet)
                                .arg(length)
                                .arg(number(here - kRecordHeaderSize)));
            }
            const qint64 end = parsed + kRecordHeaderSize + length;
            if (end > maxRecordBytes) {
                return fail(tooLarge(maxFileSize));
            }
            if (end > buffer.size()) {
                break;
            }
            // Times are taken as they stand: a negative or decreasing time is odd but readable,
            // and what it means for playback is the player's business.
            builder.addRecord(parsed);
            parsed = static_cast<qsizetype>(end);
            ++done;
        }
        if (done == count) {
            break;
        }
        // A chunk at a time, even for a large record: the buffer then holds only bytes that
        // arrived. The checks above make sure the stream has the bytes the next record needs.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return fail(QStringLiteral("the load was cancelled"));
        }
        const qint64 step = std::min(kReadChunk, unread);
        const qsizetype had = buffer.size();
        builder.ensureCapacity(had + static_cast<qsizetype>(step), ceiling);
        buffer.resize(had + static_cast<qsizetype>(step));
        if (!readExactly(in, buffer.data() + had, step, unread, &reason)) {
            return fail(reason);
        }
        unread -= step;
    }
    // The last chunk may have taken bytes past the last record: they are not part of the movie.
    builder.finish(parsed);
    movie = std::move(loaded);
    return true;
}

} // namespace

QByteArray serializeMovie(const Movie& movie) {
    return header(movie.packetCount()) + movie.records();
}

bool writeMovieFile(const QString& path, const Movie& movie, QString* error) {
    // The new movie goes to a temporary file beside the old one and replaces it only once it is
    // complete, so a full disk or a crash leaves the previous movie whole; the rename also drops
    // whatever a longer old file held past the new end.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray head = header(movie.packetCount());
    const QByteArray& records = movie.records();
    errno = 0;
    const bool ok = file.write(head) == head.size() && file.write(records) == records.size();
    if (!ok) {
        const QString reason = writeFailure(file, errno);
        file.cancelWriting();
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, reason));
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot save %1: %2").arg(path, writeFailure(file, errno)));
        return false;
    }
    return true;
}

bool readMovie(QIODevice& in, qint64 size, Movie& movie, QString* error, qint64 maxFileSize,
               const std::atomic<bool>* cancel) {
    try {
        return readInto(in, size, movie, error, maxFileSize, cancel);
    } catch (const std::bad_alloc&) {
        // Whatever was read so far is let go on the way out; the movie in memory is untouched.
        setError(error, QStringLiteral("there is not enough memory to load the movie (%1 bytes)")
                            .arg(number(size)));
        return false;
    }
}

bool readMovieFile(const QString& path, Movie& movie, QString* error, qint64 maxFileSize,
                   const std::atomic<bool>* cancel) {
    // Opened unbuffered: the reader gathers its own large chunks, and Qt's small buffer would
    // only add a copy.
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, &reason)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, reason));
        return false;
    }
    return readMovie(file, file.size(), movie, error, maxFileSize, cancel);
}

} // namespace kinorell
