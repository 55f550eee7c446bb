#pragma once

// The check of a loaded movie that `kinorell-movie verify` and the library's Verify report.

#include "movie/movie.h"

#include <vector>

#include <QByteArrayView>
#include <QString>

namespace kinorell {

struct MovieCheck {
    /// What is readable and plays but is worth knowing (Kinorell never writes it).
    std::vector<QString> notes;
    /// What the client would misread: packets that do not hold whole messages.
    std::vector<QString> problems;
};

/// Checks every packet of `movie`, loaded from a file of `fileSize` bytes.
[[nodiscard]] MovieCheck checkMovie(const Movie& movie, qint64 fileSize);

/// Why `data` is not a run of whole messages (each a 2-byte little-endian length and that many
/// bytes, up to the packet's last byte), or nothing when it is. A server that closed in the middle
/// of a message leaves such a packet behind, and the client reads nonsense from it.
[[nodiscard]] QString framingProblem(QByteArrayView data);

} // namespace kinorell
