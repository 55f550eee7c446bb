#include "core/modes.h"

#include <utility>

namespace kinorell {

Modes::Modes(QObject* parent)
    : QObject(parent) {}

void Modes::startRecording() {
    if (m_flags.Recording) {
        return;
    }
    ModeFlags next = m_flags;
    next.Recording = true;
    next.Capturing = false;
    next.PlaybackMode = false;
    next.Seeking = false;
    become(next);
}

void Modes::enterGame() {
    m_flags.Capturing = m_flags.Capturing || m_flags.Recording;
}

void Modes::stopRecording() {
    ModeFlags next = m_flags;
    next.Recording = false;
    next.Capturing = false;
    become(next);
}

void Modes::startPlayback() {
    if (m_flags.PlaybackMode) {
        return;
    }
    ModeFlags next = m_flags;
    next.PlaybackMode = true;
    next.Recording = false;
    next.Capturing = false;
    become(next);
}

void Modes::stopPlayback() {
    ModeFlags next = m_flags;
    next.PlaybackMode = false;
    next.Seeking = false;
    become(next);
}

void Modes::startSeeking() {
    ModeFlags next = m_flags;
    next.Seeking = m_flags.PlaybackMode;
    become(next);
}

void Modes::endSeeking() {
    ModeFlags next = m_flags;
    next.Seeking = false;
    become(next);
}

void Modes::setPaused(bool paused) {
    m_flags.Paused = paused;
}

void Modes::become(const ModeFlags& next) {
    const ModeFlags before = std::exchange(m_flags, next);
    // Each receiver sees the flags as they are after the whole transition.
    if (before.Seeking != next.Seeking) {
        Q_EMIT seekingChanged(next.Seeking);
    }
    if (before.PlaybackMode != next.PlaybackMode) {
        Q_EMIT playbackModeChanged(next.PlaybackMode);
    }
    if (before.Recording != next.Recording) {
        Q_EMIT recordingChanged(next.Recording);
    }
}

} // namespace kinorell
