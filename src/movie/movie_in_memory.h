#pragma once

#include "core/status_text.h"
#include "movie/movie.h"

#include <cstdint>

namespace kinorell {

/// The movie Kinorell holds: the one being recorded, or the one loaded for playback, with the
/// playback clock's place in it. The engine owns it; the recorder fills it and the player plays it.
struct MovieInMemory {
    Movie MoviePackets;
    /// The tick count at the last packet sent while playing.
    std::uint32_t StartTick = 0;
    /// The next packet to play (1 for the first); 0 before any playback.
    std::int32_t PlaybackIndex = 0;
    /// Movie milliseconds per clock millisecond: the slider's 0 to 20, or the seek pace.
    std::int16_t PlaybackSpeed = 1;

    /// What the status panel shows of it.
    [[nodiscard]] MovieProgress progress() const;
};

} // namespace kinorell
