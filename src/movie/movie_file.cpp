#include "movie/movie_file.h"

#include "movie/free_file_name.h"
#include "movie/movie_records.h"
#include "movie/read_exactly.h"
#include "platform/journal_file.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <memory>
#include <new>

#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>

namespace kinorell {

namespace {

using movie_records::kHeaderSize;
using movie_records::kRecordHeaderSize;
using movie_records::RecordFault;

/// A stream of a size that may not be true is read this much at a time.
constexpr qint64 kReadChunk = qint64{256} * 1024;

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

/// Whether the size a reader is given may be trusted to size its buffer.
enum class GivenSize {
    Claimed, ///< any stream: it may hold less
    Real,    ///< a regular file's own size
};

/// Goes over the records of a movie as its bytes arrive, checking each length against the bytes
/// the stream has left and marking each whole record in the movie.
class RecordWalk {
public:
    RecordWalk(MovieRecordsBuilder& builder, qint64 size, qint64 maxFileSize, std::int32_t count)
        : m_builder(builder)
        , m_size(size)
        , m_maxFileSize(maxFileSize)
        , m_count(count) {}

    /// Marks every record that lies whole in the first `have` bytes of `bytes`. False, with the
    /// reason in `error`, at a record that the stream cannot hold.
    bool over(const char* bytes, qint64 have, QString* error) {
        // The common case first, with one look at each length: records that lie whole in what
        // arrived, in the stream and in the largest movie.
        m_done += m_builder.addWholeRecords(
            bytes, m_parsed, std::min({have, m_size, m_maxFileSize}), m_count - m_done);
        // Then the record that stopped it, with every check and the reason for a refusal.
        while (m_done < m_count) {
            const qint64 left = m_size - m_parsed;
            if (left >= kRecordHeaderSize && have - m_parsed < kRecordHeaderSize) {
                return true;
            }
            const char* head = left >= kRecordHeaderSize ? bytes + m_parsed : nullptr;
            const RecordFault fault = movie_records::recordFault(left, head);
            if (fault != RecordFault::None) {
                setError(error, movie_records::recordFaultText(fault, m_done + 1, left, head));
                return false;
            }
            const qint64 end = m_parsed + kRecordHeaderSize + movie_records::int32At(head);
            if (end > m_maxFileSize) {
                setError(error, movie_records::tooLargeText(m_maxFileSize));
                return false;
            }
            if (end > have) {
                return true;
            }
            // Times are taken as they stand: a negative or decreasing time is odd but readable,
            // and what it means for playback is the player's business.
            m_builder.addRecord(static_cast<qsizetype>(m_parsed));
            m_parsed = end;
            ++m_done;
        }
        return true;
    }

    [[nodiscard]] bool isDone() const { return m_done == m_count; }
    /// Where the last record marked ends.
    [[nodiscard]] qint64 end() const { return m_parsed; }

private:
    MovieRecordsBuilder& m_builder;
    qint64 m_size;
    qint64 m_maxFileSize;
    std::int32_t m_count;
    std::int32_t m_done = 0;
    qint64 m_parsed = kHeaderSize;
};

/// Why a movie whose first bytes (at least min(`size`, kHeaderSize) of them) are `bytes` cannot
/// be loaded before a record is read; empty when its records may be gone over.
QString headerProblem(const char* bytes, qint64 size, qint64 maxFileSize) {
    QString problem = movie_records::headerFault(bytes, size);
    if (problem.isEmpty()) {
        // Every record takes at least its header, so a count that the rest of the file, or the
        // largest movie loaded, cannot hold is refused before anything is read for it.
        problem = movie_records::countFault(
            movie_records::int32At(bytes + movie_records::kCountOffset), size, maxFileSize);
    }
    return problem;
}

// The reader proper; readMovie adds the guard against running out of memory.
//
// The stream is read from its first byte, header and all, straight into the movie's buffer: the
// bytes then lie in memory as they lie in the file, which lets the system copy them as fast as a
// plain read of the file. The header is dropped from the front at the end, which moves nothing.
bool readInto(QIODevice& in, qint64 size, Movie& movie, QString* error, qint64 maxFileSize,
              const std::atomic<bool>* cancel, GivenSize given) {
    const auto fail = [&](const QString& text) {
        setError(error, text);
        return false;
    };
    size = std::max<qint64>(size, 0);
    Movie loaded;
    MovieRecordsBuilder builder(loaded, static_cast<qsizetype>(kHeaderSize));
    QByteArray& buffer = builder.buffer();
    // Never more than the stream holds, or than the largest movie loaded and the header of a
    // record that would go past it.
    const qint64 wanted = std::min(size, maxFileSize + kRecordHeaderSize);
    std::int32_t count = 0;
    // Once the header's bytes are in.
    const auto checkHeader = [&] {
        const QString problem = headerProblem(buffer.constData(), size, maxFileSize);
        if (!problem.isEmpty()) {
            return fail(problem);
        }
        count = movie_records::int32At(buffer.constData() + movie_records::kCountOffset);
        return true;
    };
    QString reason;

    // A regular file's size is the memory it takes, at once: the buffer never moves. Any other
    // stream's buffer grows with what arrives, so that one that holds less than it claims is found
    // out before memory is taken for the claim.
    if (given == GivenSize::Real) {
        builder.reserve(static_cast<qsizetype>(wanted));
    }
    qint64 unread = size;
    const auto readChunk = [&] {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return fail(QStringLiteral("the load was cancelled"));
        }
        const qsizetype had = buffer.size();
        const qint64 step = std::min({kReadChunk, unread, wanted - had});
        if (given == GivenSize::Claimed) {
            builder.ensureCapacity(had + static_cast<qsizetype>(step),
                                   static_cast<qsizetype>(wanted));
        }
        buffer.resize(had + static_cast<qsizetype>(step));
        if (!movie_reading::readExactly(in, buffer.data() + had, step, unread, &reason)) {
            return fail(reason);
        }
        unread -= step;
        return true;
    };
    if (!readChunk() || !checkHeader()) {
        return false;
    }
    RecordWalk walk(builder, size, maxFileSize, count);
    while (true) {
        if (!walk.over(buffer.constData(), buffer.size(), &reason)) {
            return fail(reason);
        }
        if (walk.isDone()) {
            break;
        }
        if (!readChunk()) {
            return false;
        }
    }
    builder.finish(static_cast<qsizetype>(walk.end()));
    movie = std::move(loaded);
    return true;
}

bool readGuarded(QIODevice& in, qint64 size, Movie& movie, QString* error, qint64 maxFileSize,
                 const std::atomic<bool>* cancel, GivenSize given) {
    try {
        return readInto(in, size, movie, error, maxFileSize, cancel, given);
    } catch (const std::bad_alloc&) {
        // Whatever was read so far is let go on the way out; the movie in memory is untouched.
        setError(
            error,
            QStringLiteral("there is not enough memory to load the movie (%1 bytes)").arg(size));
        return false;
    }
}

} // namespace

QByteArray serializeMovie(const Movie& movie) {
    return movie_records::header(movie.packetCount()) + movie.records();
}

bool writeMovieFile(const QString& path, const Movie& movie, QString* error,
                    const QByteArray& trailer) {
    // The new movie goes to a file of its own beside the old one and replaces it only once it is
    // whole on the disk, so a full disk or a crash leaves the previous movie whole; the rename
    // also drops whatever a longer old file held past the new end.
    using platform::JournalFile;
    std::unique_ptr<JournalFile> file;
    QString temporary;
    QString reason;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = path + QStringLiteral(".%1").arg(QRandomGenerator::global()->bounded(0x1000000),
                                                     6, 16, QLatin1Char('0'));
        file = JournalFile::createNew(temporary, &reason);
        if (!file && !isNameTaken(temporary)) {
            break;
        }
    }
    if (!file) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, reason));
        return false;
    }
    const auto cancel = [&](const QString& what) {
        file.reset();
        QFile::remove(temporary);
        setError(error, what.arg(path, reason));
        return false;
    };
    const QByteArray head = movie_records::header(movie.packetCount());
    const QByteArray& records = movie.records();
    if (!file->append(head.constData(), head.size(), &reason) ||
        !file->append(records.constData(), records.size(), &reason) ||
        !file->append(trailer.constData(), trailer.size(), &reason)) {
        return cancel(QStringLiteral("cannot write %1: %2"));
    }
    if (!file->sync(&reason) ||
        !file->rename(temporary, path, JournalFile::Replace::Yes, &reason)) {
        return cancel(QStringLiteral("cannot save %1: %2"));
    }
    return true;
}

bool readMovie(QIODevice& in, qint64 size, Movie& movie, QString* error, qint64 maxFileSize,
               const std::atomic<bool>* cancel) {
    return readGuarded(in, size, movie, error, maxFileSize, cancel, GivenSize::Claimed);
}

bool readMovieFile(const QString& path, Movie& movie, QString* error, qint64 maxFileSize,
                   const std::atomic<bool>* cancel) {
    // Opened unbuffered: the reader gathers its own chunks, and Qt's small buffer would only add
    // a copy.
    QFile file;
    QString reason;
    if (!platform::openRegularFile(file, path, &reason)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, reason));
        return false;
    }
    return readGuarded(file, file.size(), movie, error, maxFileSize, cancel, GivenSize::Real);
}

} // namespace kinorell
