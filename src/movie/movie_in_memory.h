#pragma once

#include "movie/movie.h"

#include <cstdint>

namespace kinorell {

/// The movie Kinorell holds: the one being recorded, or the one loaded for playback. The engine
/// owns it; the recorder fills it and the player plays it (the player's clock keeps its place).
struct MovieInMemory {
    Movie MoviePackets;
    /// The tick count at the first captured packet while recording.
    std::uint32_t StartTick = 0;
};

} // namespace kinorell
