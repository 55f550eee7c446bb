#pragma once

#include <cstdint>

#include <QString>

namespace kinorell {

struct ModeFlags;

/// Where the movie in memory stands, as far as the status panel shows it.
struct MovieProgress {
    /// Packets 1 to packetCount are held.
    std::int32_t packetCount = 0;
    /// The next packet to play.
    std::int32_t PlaybackIndex = 0;
    /// The time of packet PlaybackIndex (0 for none).
    std::int32_t indexTime = 0;
    /// The time of the last packet (0 for none).
    std::int32_t lastTime = 0;
};

/// What the status panel shows, computed from the modes and the movie so that the panel only draws
/// it.
struct StatusTexts {
    QString recording;       ///< "Recording: Activated" / "Recording: Disactivated"
    QString playing;         ///< "Playing: ..."
    QString currentTime;     ///< "Current Time:" and, while recording or playing, a time text
    QString totalTime;       ///< "Total Time:" and, while recording or playing, a time text
    QString memoryInjection; ///< "Memory Injection: ..."
    QString speed;           ///< "Speed 0-20:"
    /// The progress bar's share of its frame, 0 to 1.
    double progress = 0.0;
    /// The percentage drawn over the bar, "0%" to "100%".
    QString percent;
};

/// The status panel's texts; `redirected` is whether the client's first login host entry holds the
/// loopback host name (the caller reads the client's memory).
[[nodiscard]] StatusTexts statusTexts(const ModeFlags& modes, const MovieProgress& movie,
                                      bool redirected);

} // namespace kinorell
