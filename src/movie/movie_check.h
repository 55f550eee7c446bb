#pragma once

// What `kinorell-movie verify` and the library's Verify find in a loaded movie: the packets framed
// as the client reads them, the times, and the trailer of facts.

#include "movie/movie.h"
#include "movie/movie_facts.h"

#include <QString>
#include <QStringList>

namespace kinorell {

struct MovieCheck {
    /// Odd but playable: a message that spans packets, an empty packet, a time that goes back,
    /// bytes after the records that are not a trailer.
    QStringList notes;
    /// What the client would misread, or a trailer that is not taken.
    QStringList problems;
};

/// Checks `movie`, loaded from a file of `fileSize` bytes whose end says `trailer`. The packets are
/// one stream of messages (each a 2-byte little-endian length and that many bytes), as the client
/// reads them: a message may span packets (older recorders kept each socket read as a packet),
/// but the stream must end where a message ends.
[[nodiscard]] MovieCheck checkMovie(const Movie& movie, qint64 fileSize,
                                    const MovieTrailer& trailer);

} // namespace kinorell
