#pragma once

#include "core/state.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kinorell {

/// The ".rec" movie file: version byte 3, marker 1, a signed 32-bit packet count, then per packet
/// a signed 32-bit length, a signed 32-bit time in milliseconds and the packet's bytes. All
/// integers are little-endian. Bytes after the last counted packet are ignored.

/// The file's bytes for a movie (packets 1 to N of `movie`).
[[nodiscard]] QByteArray serializeMovie(const MoviePacketList& movie);

/// Writes `movie` to `path`. The new file is written beside the old one and then renamed over it,
/// so a failed save never destroys an existing movie. On failure returns false and says why in
/// `error`.
bool writeMovieFile(const QString& path, const MoviePacketList& movie, QString* error = nullptr);

/// Reads a movie of `size` bytes from `in`, taking no more than `size` bytes from it. The version
/// and marker are checked first; every count and length is checked against the bytes left before
/// anything is allocated for it. On any fault returns false with the reason in `error` and leaves
/// `movie` as it was. On success `movie` holds the placeholder and the packets. Times are taken as
/// they stand, negative or decreasing ones included: they are odd, but readable.
bool readMovie(QIODevice& in, qint64 size, MoviePacketList& movie, QString* error = nullptr);

/// Reads the movie file at `path`, as readMovie does.
bool readMovieFile(const QString& path, MoviePacketList& movie, QString* error = nullptr);

} // namespace kinorell
