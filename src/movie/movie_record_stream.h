#pragma once

#include "movie/movie_records.h"

#include <cstdint>
#include <limits>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace kinorell {

/// Reads a movie's records one after the other, holding no more than one chunk of the stream in
/// memory whatever the size of the movie or of a packet: the header first, then each record's
/// header, then its data in pieces. Each length is checked against the bytes the stream has left
/// before anything is read for it, so no count or length in the file ever sizes anything.
class MovieRecordStream {
public:
    /// Which records a stream holds.
    enum class Count {
        Counted,  ///< those the header counts: a movie file
        ToTheEnd, ///< as many as the stream holds, whatever the header says: a journal
    };
    enum class Step {
        Record, ///< record() is the next record; its data follows through readPiece()
        End,    ///< there are no more records
        Fault,  ///< the stream cannot be read on: error() says why
    };

    /// The most a piece of data, and the chunk the stream is read in, holds.
    static constexpr qint64 kChunkSize = qint64{1024} * 1024;

    /// Reads from `in`, which holds `size` bytes from where it stands; no more than that is taken
    /// from it. A movie file's records must end within `maxFileSize` bytes, as those that are
    /// loaded do.
    MovieRecordStream(QIODevice& in, qint64 size, Count count = Count::Counted,
                      qint64 maxFileSize = std::numeric_limits<qint64>::max());

    /// Reads and checks the header. False, with the reason in error(), when the stream does not
    /// begin as a movie does or (for Count::Counted) its count cannot fit in it.
    bool readHeader();
    [[nodiscard]] std::int32_t headerCount() const { return m_headerCount; }

    /// Moves to the next record, skipping what is left of the data of the one before.
    Step next();
    /// The header of the record next() reached (or of the one whose length ended the records),
    /// its number (from 1) and where it starts.
    [[nodiscard]] const movie_records::RecordHeader& record() const { return m_record; }
    [[nodiscard]] std::int32_t packet() const { return m_packet; }
    [[nodiscard]] qint64 recordStart() const { return m_recordStart; }
    /// The next piece of the current record's data, valid until the next call; empty once it is
    /// all read, or on a fault (then error() is set).
    QByteArrayView readPiece();

    /// What ended the records, when a record's header or length did (otherwise None; also when
    /// a record runs past the largest movie).
    [[nodiscard]] movie_records::RecordFault fault() const { return m_fault; }
    /// Why the stream cannot be read on: its bytes, or the device (readFailed()).
    [[nodiscard]] const QString& error() const { return m_error; }
    /// The device failed or gave fewer bytes than the stream was said to hold.
    [[nodiscard]] bool readFailed() const { return m_readFailed; }
    /// The bytes the stream holds.
    [[nodiscard]] qint64 size() const { return m_size; }
    /// The byte just past the last record whose data was all read or skipped.
    [[nodiscard]] qint64 end() const { return m_end; }

private:
    /// Makes at least `bytes` (no more than what the stream has left) readable at m_at.
    bool fill(qint64 bytes);
    /// Stops the stream for `reason`; `device`: the device failed, not the bytes.
    bool fail(const QString& reason, bool device);
    [[nodiscard]] qint64 buffered() const { return m_buffer.size() - m_at; }

    QIODevice& m_in;
    qint64 m_size;
    Count m_count;
    qint64 m_maxFileSize;
    QByteArray m_buffer;
    qsizetype m_at = 0;    ///< the first byte of m_buffer not yet taken
    qint64 m_consumed = 0; ///< bytes of the stream taken, up to m_at
    qint64 m_unread = 0;   ///< bytes of the stream not yet read into m_buffer
    std::int32_t m_headerCount = 0;
    std::int32_t m_packet = 0;
    movie_records::RecordHeader m_record;
    qint64 m_recordStart = 0;
    qint64 m_dataLeft = 0; ///< bytes of the current record's data not yet taken
    qint64 m_end = 0;
    movie_records::RecordFault m_fault = movie_records::RecordFault::None;
    QString m_error;
    bool m_failed = false;
    bool m_readFailed = false;
};

} // namespace kinorell
