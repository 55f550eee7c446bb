#include "movie/movie_in_memory.h"

namespace kinorell {

MovieProgress MovieInMemory::progress() const {
    MovieProgress result;
    result.packetCount = MoviePackets.packetCount();
    result.PlaybackIndex = PlaybackIndex;
    if (PlaybackIndex >= 0 && PlaybackIndex <= result.packetCount) {
        result.indexTime = MoviePackets.lngTime(PlaybackIndex);
    }
    result.lastTime = MoviePackets.lastTime();
    return result;
}

} // namespace kinorell
