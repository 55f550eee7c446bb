#pragma once

#include "movie/movie_records.h"

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace kinorell {

/// One captured block of server data with its time since the movie's first packet. `strData` is a
/// view into the movie it came from: it stays valid until that movie is changed or destroyed.
struct MoviePacket {
    std::int32_t lngTime = 0;
    QByteArrayView strData;
};

/// A movie in memory: its packets numbered 1 to packetCount(), with 0 standing for an empty
/// placeholder at time 0. The packets are kept in one buffer laid out exactly as the records of a
/// movie file (see movie_records.h), so a movie takes about the size of its file whatever the
/// size of its packets, and its records go to the disk as they stand.
///
/// Every 32nd record's position is indexed, and the last position looked up is remembered: walking
/// through the packets in order costs a step each, and reaching any packet at most 32 steps. The
/// remembered position makes the const functions unsafe to call from two threads at once.
class Movie {
public:
    Movie() = default;
    Movie(const Movie&) = default;
    Movie& operator=(const Movie&) = default;
    /// A movie moved from is left empty.
    Movie(Movie&& other) noexcept;
    Movie& operator=(Movie&& other) noexcept;
    ~Movie() = default;

    /// One record in this many has its position indexed.
    static constexpr std::int32_t kIndexStep = 32;

    [[nodiscard]] std::int32_t packetCount() const { return m_count; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }

    /// Packet `index`, 1 to packetCount(); any other index gives the placeholder {0, {}}.
    [[nodiscard]] MoviePacket packet(std::int32_t index) const;
    [[nodiscard]] std::int32_t lngTime(std::int32_t index) const { return packet(index).lngTime; }
    /// The time of the last packet: the length of the movie. 0 when the movie is empty.
    [[nodiscard]] std::int32_t lastTime() const;

    /// Adds a packet after the last one. The buffer grows by a sixteenth at a time rather than
    /// doubling, so a long recording does not hold twice what it needs.
    void append(std::int32_t time, QByteArrayView data);
    /// Back to the empty movie, giving its memory back.
    void clear();

    /// The packets in the layout of a movie file's records.
    [[nodiscard]] const QByteArray& records() const { return m_records; }
    /// The bytes this movie holds on the heap, buffer and index together.
    [[nodiscard]] qint64 memoryUsed() const;

    /// Same packets with the same times.
    friend bool operator==(const Movie& a, const Movie& b) {
        return a.m_count == b.m_count && a.m_records == b.m_records;
    }

private:
    friend class MovieRecordsBuilder;

    [[nodiscard]] qsizetype offsetOf(std::int32_t index) const;
    void noteRecord(qsizetype offset) {
        if (m_count % kIndexStep == 0) {
            m_index.push_back(offset);
        }
        ++m_count;
        m_lastOffset = offset;
    }

    QByteArray m_records;
    std::vector<qsizetype> m_index; ///< m_index[k]: where record k * kIndexStep + 1 starts
    std::int32_t m_count = 0;
    qsizetype m_lastOffset = 0;
    mutable std::int32_t m_cursorIndex = 0; ///< 0: nothing remembered
    mutable qsizetype m_cursorOffset = 0;
};

/// Lets a reader fill a movie's buffer straight from a file and then mark the records in it, so
/// that loading copies nothing twice. The buffer may begin with `recordsStart` bytes that are not
/// records (the file's header, read along with them so that the file's bytes keep their alignment
/// on the way in); the reader checks each record before marking it.
class MovieRecordsBuilder {
public:
    MovieRecordsBuilder(Movie& movie, qsizetype recordsStart)
        : m_movie(movie)
        , m_start(recordsStart) {}

    /// The buffer the file is read into. Grow it only through reserve() or ensureCapacity().
    [[nodiscard]] QByteArray& buffer() { return m_movie.m_records; }
    /// Makes room for `bytes` in all at once: for a stream whose size is known to be true.
    void reserve(qsizetype bytes) { m_movie.m_records.reserve(bytes); }
    /// Makes room for `bytes` in all, at least doubling but never past `ceiling` (unless `bytes`
    /// itself is past it): for a stream that may hold less than it says.
    void ensureCapacity(qsizetype bytes, qsizetype ceiling);
    /// The record that starts at `offset` of the buffer, whole inside it, is the next packet.
    void addRecord(qsizetype offset) { m_movie.noteRecord(offset - m_start); }
    /// Adds up to `most` records from `offset` on (moving it past them) as long as each has a
    /// length of 0 or more and ends at `limit` at the latest; how many it added. The reader's
    /// quick path: a record that stops it is then looked at with every check.
    std::int32_t addWholeRecords(const char* bytes, qint64& offset, qint64 limit,
                                 std::int32_t most);
    /// The last record ends at `end` of the buffer: what comes before the records and after the
    /// last one is dropped, and much spare room given back.
    void finish(qsizetype end);

private:
    Movie& m_movie;
    qsizetype m_start;
};

} // namespace kinorell
