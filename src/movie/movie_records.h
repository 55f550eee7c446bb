#pragma once

// The record codec: the one place that knows how a movie lies in bytes. A movie file is a 6-byte
// header (the version byte 3, the marker byte 1, a packet count) and then one record per packet:
// a 4-byte length, a 4-byte time in milliseconds since the first packet, and the packet's bytes.
// Integers are signed 32-bit, little-endian; there is no alignment or checksum, and whatever
// follows the counted records is ignored by every reader (a Kinorell movie's trailer of facts
// lies there: movie_facts.h).
//
// The movie in memory keeps its packets in this record layout, so the file reader and writer,
// the recording journal and its recovery all speak it through the functions below.

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace kinorell {

/// The first byte of every movie file Kinorell writes, and the one it requires to load a file.
inline constexpr std::uint8_t kMovieFormatVersion = 3;

namespace movie_records {

/// The second byte of every movie file.
inline constexpr char kMarker = 1;
/// The version byte, the marker and the packet count.
inline constexpr qint64 kHeaderSize = 6;
/// Where the packet count stands in the header.
inline constexpr qint64 kCountOffset = 2;
/// The bytes of a record before its data: the length, then the time.
inline constexpr qint64 kRecordHeaderSize = 8;

[[nodiscard]] inline std::int32_t int32At(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t u = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                            (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

inline void putInt32(char* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
}

/// The header of a movie of `count` packets.
[[nodiscard]] QByteArray header(std::int32_t count);

/// Why a file of `size` bytes whose first min(`size`, kHeaderSize) bytes are `bytes` does not
/// begin as a movie (too short, another version or marker, cut inside its count); empty when its
/// header is whole and a movie's.
[[nodiscard]] QString headerFault(const char* bytes, qint64 size);

/// Why `count` records cannot be the records of a file of `size` bytes (each takes at least its
/// header), nor of a movie of no more than `maxFileSize` bytes of header and records; empty when
/// they can.
[[nodiscard]] QString countFault(std::int32_t count, qint64 size, qint64 maxFileSize);

/// The words for a movie whose records run past `maxFileSize` bytes, the most that is loaded.
[[nodiscard]] QString tooLargeText(qint64 maxFileSize);

/// What a record's header says.
struct RecordHeader {
    std::int32_t length = 0;
    std::int32_t time = 0;
};

[[nodiscard]] inline RecordHeader recordHeaderAt(const char* p) {
    return {int32At(p), int32At(p + 4)};
}

/// Appends the record of a packet of `data` at `time` to `out`.
void appendRecord(QByteArray& out, std::int32_t time, QByteArrayView data);

/// What keeps a record from being read whole from what its file has left.
enum class RecordFault {
    None,
    HeaderCutShort, ///< fewer than 8 bytes left for its header
    NegativeLength,
    DataCutShort, ///< its length runs past the end of the file
};

/// Checks the record that starts with `left` bytes of its file left (its header included). The
/// header is read only when the file has room for it: `headerBytes` may be null otherwise.
[[nodiscard]] inline RecordFault recordFault(qint64 left, const char* headerBytes) {
    if (left < kRecordHeaderSize) {
        return RecordFault::HeaderCutShort;
    }
    const std::int32_t length = int32At(headerBytes);
    if (length < 0) {
        return RecordFault::NegativeLength;
    }
    return length > left - kRecordHeaderSize ? RecordFault::DataCutShort : RecordFault::None;
}

/// The reader's words for `fault` of packet number `packet`, as recordFault() found it.
[[nodiscard]] QString recordFaultText(RecordFault fault, std::int32_t packet, qint64 left,
                                      const char* headerBytes);

} // namespace movie_records
} // namespace kinorell
