#pragma once

#include "movie/movie.h"

#include <atomic>

#include <QByteArray>
#include <QString>

class QIODevice;

namespace kinorell {

/// The ".rec" movie file, laid out as movie_records.h says: the header, the records of the
/// counted packets, and whatever follows them, which is ignored.

/// The largest movie Kinorell loads: 2 GiB of header and records. A larger one is refused with a
/// reason rather than left to run the program out of memory. Bytes past the last record do not
/// count.
inline constexpr qint64 kMaxMovieFileSize = qint64{2} * 1024 * 1024 * 1024;

/// The file's bytes for a movie.
[[nodiscard]] QByteArray serializeMovie(const Movie& movie);

/// Writes `movie` to `path`, followed by `trailer` (bytes after the last record, which readers
/// ignore). The new file is written beside the old one, pushed to the disk and then renamed over
/// it in one step, so a failed save never destroys an existing movie; a link at `path` is
/// replaced, never written through. Blocking file work: run it away from the event loop. On
/// failure returns false and says why in `error`.
bool writeMovieFile(const QString& path, const Movie& movie, QString* error = nullptr,
                    const QByteArray& trailer = {});

/// Reads a movie of `size` bytes from `in`, taking no more than `size` bytes from it. The version
/// and marker are checked first; every count and length is checked against the bytes left, and
/// memory grows only with the bytes actually read, never with a count the file gives. A movie
/// whose records would pass `maxFileSize` is refused, and so is one there is no memory for. On any
/// fault returns false with the reason in `error` and leaves `movie` as it was. Times are taken as
/// they stand, negative or decreasing ones included: they are odd, but readable. Setting `cancel`
/// (from any thread) ends the read at its next chunk, as a failure.
bool readMovie(QIODevice& in, qint64 size, Movie& movie, QString* error = nullptr,
               qint64 maxFileSize = kMaxMovieFileSize, const std::atomic<bool>* cancel = nullptr);

/// Reads the movie file at `path`, as readMovie does, at about the pace of a plain read of the
/// file: its real size (never a count in it) sizes the movie's buffer at once. Only a regular file
/// (links followed) is opened: a FIFO or a device is refused without waiting on it.
bool readMovieFile(const QString& path, Movie& movie, QString* error = nullptr,
                   qint64 maxFileSize = kMaxMovieFileSize,
                   const std::atomic<bool>* cancel = nullptr);

} // namespace kinorell
