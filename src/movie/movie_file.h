#pragma once

#include "movie/movie.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kinorell {

/// The ".rec" movie file: version byte 3, marker 1, a signed 32-bit packet count, then per packet
/// a signed 32-bit length, a signed 32-bit time in milliseconds and the packet's bytes. All
/// integers are little-endian. Bytes after the last counted packet are ignored.

/// The size of the header before the records.
inline constexpr qint64 kMovieHeaderSize = 6;

/// The largest movie Kinorell loads: 2 GiB of header and records. A larger one is refused with a
/// reason rather than left to run the program out of memory. Bytes past the last record do not
/// count.
inline constexpr qint64 kMaxMovieFileSize = qint64{2} * 1024 * 1024 * 1024;

/// The file's bytes for a movie.
[[nodiscard]] QByteArray serializeMovie(const Movie& movie);

/// Writes `movie` to `path`. The new file is written beside the old one and then renamed over it,
/// so a failed save never destroys an existing movie. On failure returns false and says why in
/// `error`.
bool writeMovieFile(const QString& path, const Movie& movie, QString* error = nullptr);

/// Reads a movie of `size` bytes from `in`, taking no more than `size` bytes from it. The version
/// and marker are checked first; every count and length is checked against the bytes left, and
/// memory grows only with the bytes actually read, never with a count the file gives. A movie
/// whose records would pass `maxFileSize` is refused, and so is one there is no memory for. On any
/// fault returns false with the reason in `error` and leaves `movie` as it was. Times are taken as
/// they stand, negative or decreasing ones included: they are odd, but readable.
bool readMovie(QIODevice& in, qint64 size, Movie& movie, QString* error = nullptr,
               qint64 maxFileSize = kMaxMovieFileSize);

/// Reads the movie file at `path`, as readMovie does.
bool readMovieFile(const QString& path, Movie& movie, QString* error = nullptr,
                   qint64 maxFileSize = kMaxMovieFileSize);

} // namespace kinorell
