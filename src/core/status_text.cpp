#include "core/status_text.h"

#include "core/state.h"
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

StatusTexts statusTexts(const State& state, bool redirected) {
    StatusTexts texts;
    texts.Label2 = QStringLiteral("Recording:") + onOff(state.Recording);
    texts.Label3 = QStringLiteral("Playing:") + onOff(state.PlaybackMode);
    texts.Label4 = QStringLiteral("Current Time:");
    texts.Label5 = QStringLiteral("Total Time:");
    texts.Label7 = QStringLiteral("Memory Injection:") + onOff(redirected);
    texts.Label8 = QStringLiteral("Speed 0-20:");

    const Movie& movie = state.MoviePackets;
    const std::int32_t count = movie.packetCount();
    const std::int32_t index = state.PlaybackIndex;

    // The newest packet's time, the placeholder's 0 while nothing has been captured.
    if (state.Recording) {
        texts.Label4 += withTime(movie.lastTime());
    }
    if (state.PlaybackMode && index >= 0 && index <= count) {
        texts.Label4 += withTime(movie.lngTime(index));
    }

    // Progress is PlaybackIndex out of the packet count. Play mode without a movie (count 0) shows
    // no progress instead of dividing by zero, and an index past the end shows a full bar. The
    // percentage is computed in whole numbers: 29 of 100 is 29%, where 29.0 / 100 * 100 in floating
    // point falls just short and would read 28%.
    if (state.PlaybackMode && count > 0) {
        const std::int64_t done = std::clamp<std::int64_t>(index, 0, count);
        texts.progress = static_cast<double>(done) / count;
        texts.Label6 = QString::number(done * 100 / count) + QLatin1Char('%');
    } else {
        texts.progress = 0.0;
        texts.Label6 = QStringLiteral("0%");
    }

    if (state.Recording || state.PlaybackMode) {
        texts.Label5 += withTime(movie.lastTime());
    }
    return texts;
}

} // namespace kinorell
