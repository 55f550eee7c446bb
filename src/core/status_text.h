#pragma once

#include <QString>

namespace kinorell {

struct State;

/// What the status panel shows, computed from the record alone so that the panel only draws it.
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

/// The status panel's texts for `state`; `redirected` is whether the client's first login host
/// entry holds the loopback host name (the caller reads the client's memory).
[[nodiscard]] StatusTexts statusTexts(const State& state, bool redirected);

} // namespace kinorell
