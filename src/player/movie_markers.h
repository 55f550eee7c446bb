#pragma once

// The markers of the movie that plays, as the commands typed in the game reach them: each marker
// with the packet at which a run to it ends, found once when the movie is loaded.

#include "movie/movie.h"
#include "movie/movie_facts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>

namespace kinorell {

struct MarkerStop {
    MovieMarker marker;
    /// The first packet recorded at the marker's time or later: it stands next once the movie is
    /// there. packetCount() + 1 for a marker past the last packet.
    std::int32_t packet = 0;

    friend bool operator==(const MarkerStop&, const MarkerStop&) = default;
};

/// The markers of `movie` in the order of their times (markers of one time in the order they were
/// set), each with its packet; one pass over the packets.
[[nodiscard]] std::vector<MarkerStop> markerStops(const Movie& movie,
                                                  std::vector<MovieMarker> markers);

/// The first stop whose packet lies beyond `nextPacket`, the packet that stands next.
[[nodiscard]] std::optional<std::size_t> nextStop(const std::vector<MarkerStop>& stops,
                                                  std::int32_t nextPacket);
/// The last stop whose packet lies before `nextPacket`.
[[nodiscard]] std::optional<std::size_t> previousStop(const std::vector<MarkerStop>& stops,
                                                      std::int32_t nextPacket);

/// "!marks" answered: "Markers: 1. 8:00 start, 2. 12:30 boss", in lines of at most
/// kMarkerLineLength bytes (a marker longer than that alone on its line).
inline constexpr qsizetype kMarkerLineLength = 200;
[[nodiscard]] QList<QByteArray> markerListLines(const std::vector<MarkerStop>& stops);

} // namespace kinorell
