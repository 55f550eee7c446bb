#pragma once

// What a movie knows about itself, and the trailer that carries it inside the movie file.
//
// The trailer follows the last counted record, where every reader of the movie format stops, so a
// movie with a trailer plays everywhere a movie without one does. It is found from the end of the
// file: a fixed footer (the body's length, its CRC-32 and a magic value) closes it. The body is a
// version byte and then tagged fields; a reader skips the tags it does not know. A trailer that is
// too long, cut, damaged or of a newer version is ignored, with a note saying why, and the movie
// is read as if it had none. docs/movie-format.md has the layout byte by byte.

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace kinorell {

/// A place in a movie that the player marked while recording.
struct MovieMarker {
    /// Milliseconds from the movie's start, as a packet's time.
    std::int32_t time = 0;
    QByteArray label;

    friend bool operator==(const MovieMarker&, const MovieMarker&) = default;
};

/// The facts of a movie. A fact that is not known stays at its empty value and is not written.
struct MovieFacts {
    /// The client build the movie was recorded with (1 to 7); 0 when not known.
    std::int16_t clientBuild = 0;
    /// The client's own version for people ("7.60"); empty for builds without one.
    QByteArray clientVersion;
    /// The login server the game went through.
    QByteArray loginHost;
    std::uint16_t loginPort = 0;
    /// The world and the character of the game-world login.
    QByteArray world;
    QByteArray character;
    /// When the first packet was recorded, in milliseconds since 1970-01-01 00:00 UTC.
    std::optional<std::int64_t> startedAtUtcMs;
    /// The time of the last packet, in milliseconds, and the number of packets.
    std::int32_t duration = 0;
    std::int32_t packetCount = 0;
    /// In the order they were set.
    std::vector<MovieMarker> markers;
    /// The Kinorell that wrote the movie ("0.9.0").
    QByteArray writtenBy;

    friend bool operator==(const MovieFacts&, const MovieFacts&) = default;
};

namespace movie_trailer {

/// The trailer's footer: the body's length (4 bytes), its CRC-32 (4 bytes), then kMagic.
inline constexpr char kMagic[] = "KRLFACTS";
inline constexpr qint64 kMagicSize = sizeof(kMagic) - 1;
inline constexpr qint64 kFooterSize = 8 + kMagicSize;
/// The body's layout version this program writes and reads.
inline constexpr std::uint8_t kVersion = 1;
/// The largest body a reader accepts; a longer one is ignored, never read.
inline constexpr qint64 kMaxBodySize = 4096;
/// What the writer keeps of the texts it is given: longer ones are cut, further markers dropped,
/// so that every trailer it writes fits kMaxBodySize.
inline constexpr qsizetype kMaxTextSize = 100;
inline constexpr qsizetype kMaxLabelSize = 32;
inline constexpr std::size_t kMaxMarkers = 64;

/// The CRC-32 (of zip and PNG) that the footer keeps of the body.
[[nodiscard]] std::uint32_t checksum(QByteArrayView bytes);

} // namespace movie_trailer

/// The bytes to write after the last record: body and footer.
[[nodiscard]] QByteArray encodeMovieTrailer(const MovieFacts& facts);

/// What the end of a movie file says about a trailer.
struct MovieTrailer {
    /// The facts of a sound trailer.
    std::optional<MovieFacts> facts;
    /// The bytes a sound trailer takes at the end of the file, footer included; 0 without one.
    qint64 size = 0;
    /// Why the end of the file, which looks like a trailer, was not taken as one; empty when there
    /// is no trailer at all or it is sound.
    QString note;
};

/// Reads the trailer of a file of `fileSize` bytes from `tail`, its last bytes (up to
/// kMaxBodySize + kFooterSize of them; fewer for a short file). `recordsEnd`, when known, is
/// where the counted records end: a trailer must start there exactly.
[[nodiscard]] MovieTrailer parseMovieTrailer(QByteArrayView tail, qint64 fileSize,
                                             std::optional<qint64> recordsEnd = std::nullopt);

/// Reads the trailer of the movie of `size` bytes in `file`, a device that can seek; reads at most
/// kMaxBodySize + kFooterSize bytes, from the end. The device's position is left where it was.
[[nodiscard]] MovieTrailer readMovieTrailer(QIODevice& file, qint64 size,
                                            std::optional<qint64> recordsEnd = std::nullopt);

} // namespace kinorell
