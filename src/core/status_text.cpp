#include "core/status_text.h"

#include "core/modes.h"
#include "core/time_text.h"

#include <algorithm>
#include <cstdint>

namespace kinorell {
namespace {

QString onOff(bool on) {
    return on ? QStringLiteral(" Activated") : QStringLiteral(" Disactivated");
}

QString withTime(std::int32_t time) {
    return QLatin1Char(' ') + timeText(time);
}

} // namespace

StatusTexts statusTexts(const ModeFlags& modes, const MovieProgress& movie, bool redirected) {
    StatusTexts texts;
    texts.recording = QStringLiteral("Recording:") + onOff(modes.Recording);
    texts.playing = QStringLiteral("Playing:") + onOff(modes.PlaybackMode);
    texts.currentTime = QStringLiteral("Current Time:");
    texts.totalTime = QStringLiteral("Total Time:");
    texts.memoryInjection = QStringLiteral("Memory Injection:") + onOff(redirected);
    texts.speed = QStringLiteral("Speed 0-20:");

    const std::int32_t count = movie.packetCount;
    const std::int32_t index = movie.PlaybackIndex;

    // The newest packet's time, the placeholder's 0 while nothing has been captured.
    if (modes.Recording) {
        texts.currentTime += withTime(movie.lastTime);
    }
    if (modes.PlaybackMode && index >= 0 && index <= count) {
        texts.currentTime += withTime(movie.indexTime);
    }

    // Progress is PlaybackIndex out of the packet count. Play mode without a movie (count 0) shows
    // no progress instead of dividing by zero, and an index past the end shows a full bar. The
    // percentage is computed in whole numbers: 29 of 100 is 29%, where 29.0 / 100 * 100 in floating
    // point falls just short and would read 28%.
    if (modes.PlaybackMode && count > 0) {
        const std::int64_t done = std::clamp<std::int64_t>(index, 0, count);
        texts.progress = static_cast<double>(done) / count;
        texts.percent = QString::number(done * 100 / count) + QLatin1Char('%');
    } else {
        texts.progress = 0.0;
        texts.percent = QStringLiteral("0%");
    }

    if (modes.Recording || modes.PlaybackMode) {
        texts.totalTime += withTime(movie.lastTime);
    }
    return texts;
}

} // namespace kinorell
