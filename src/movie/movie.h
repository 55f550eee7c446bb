#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace kinorell {

/// The first byte of every movie file Kinorell writes, and the one it requires to load a file.
inline constexpr std::uint8_t kMovieFormatVersion = 3;

/// One captured block of server data with its time since the movie's first packet. `strData` is a
/// view into the movie it came from: it stays valid until that movie is changed or destroyed.
struct MoviePacket {
    std::int32_t lngTime = 0;
    QByteArrayView strData;
};

/// A movie in memory: its packets numbered 1 to packetCount(), with 0 standing for an empty
/// placeholder at time 0. The packets are kept in one buffer laid out exactly as the records of a
/// movie file (a 4-byte length, a 4-byte time, the data; little-endian), so a movie takes about
/// the size of its file whatever the size of its packets, and saving it is a single write.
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

    /// The bytes of a record before its data: the length, then the time.
    static constexpr qsizetype kRecordHeaderSize = 8;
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
    void noteRecord(qsizetype offset);

    QByteArray m_records;
    std::vector<qsizetype> m_index; ///< m_index[k]: where record k * kIndexStep + 1 starts
    std::int32_t m_count = 0;
    qsizetype m_lastOffset = 0;
    mutable std::int32_t m_cursorIndex = 0; ///< 0: nothing remembered
    mutable qsizetype m_cursorOffset = 0;
};

/// Lets a reader fill a movie's buffer straight from a file and then mark the records in it, so
/// that loading copies nothing twice. The reader checks each record before marking it.
class MovieRecordsBuilder {
public:
    explicit MovieRecordsBuilder(Movie& movie)
        : m_movie(movie) {}

    /// The buffer the records are read into. Grow it only through ensureCapacity().
    [[nodiscard]] QByteArray& buffer() { return m_movie.m_records; }
    /// Makes room for `bytes` in all, at least doubling but never past `ceiling` (unless `bytes`
    /// itself is past it).
    void ensureCapacity(qsizetype bytes, qsizetype ceiling);
    /// The record that starts at `offset`, whole inside the buffer, is the next packet.
    void addRecord(qsizetype offset) { m_movie.noteRecord(offset); }
    /// The last record ends at `end`: what the buffer holds past it is dropped, and spare room
    /// given back.
    void finish(qsizetype end);

private:
    Movie& m_movie;
};

} // namespace kinorell
