#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QString>

namespace kinorell {

/// The little-endian bytes of `n`, 0 <= n <= 32767.
[[nodiscard]] QByteArray WordToBytes(std::int16_t n);

/// The login reply that playback answers a client's login with.
struct MovieListReply {
    QByteArray block;      ///< the whole message, length field included
    qsizetype leftOut = 0; ///< movies that did not fit (over 255, or past 32767 bytes)
};

/// A message of the day welcoming the player, then a character list in which each movie file
/// name is a character of the world "Kinorell" at 127.0.0.1:7171, in the order given.
/// The list holds at most 255 movies and the whole reply at most 32767 bytes: the movies are
/// offered from the start of the list for as long as both hold, and the rest are left out. A
/// file name over 255 bytes, which an entry cannot carry, is left out wherever it stands.
[[nodiscard]] MovieListReply BuildMovieListReply(const QList<QByteArray>& movieFileNames);

/// The movies of `folder` a client can pick: its "*.rec" files that are regular files (a FIFO or a
/// device could not be read as a movie), sorted by name without regard to case.
[[nodiscard]] QList<QByteArray> movieFileNames(const QString& folder);

} // namespace kinorell
