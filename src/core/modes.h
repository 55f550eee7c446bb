#pragma once

// The program's modes and the one place where they change. Every switch goes through a transition
// below, which also switches off what the new mode excludes and then says what changed, so the
// objects that act on a mode (the player, the recorder, the windows) follow its signals instead of
// writing each other's flags.

#include <QObject>

namespace kinorell {

/// Which modes are on.
///
/// | Mode         | On while                                                  |
/// |--------------|-----------------------------------------------------------|
/// | PlaybackMode | Play is pressed: logins get the movie list, movies play     |
/// | Recording    | Record is pressed                                          |
/// | Capturing    | a recording has entered the game: server blocks are stored |
/// | Seeking      | playback runs ahead (or back) to a target                  |
/// | Paused       | the speed is 0                                             |
///
/// Recording and PlaybackMode exclude each other; Capturing lives inside a recording and Seeking
/// inside playback. Paused is the speed slider's and outlives the others. All off is idle.
struct ModeFlags {
    bool PlaybackMode = false;
    bool Recording = false;
    bool Capturing = false;
    bool Seeking = false;
    bool Paused = false;

    friend bool operator==(const ModeFlags&, const ModeFlags&) = default;
};

class Modes : public QObject {
    Q_OBJECT

public:
    explicit Modes(QObject* parent = nullptr);

    [[nodiscard]] const ModeFlags& flags() const { return m_flags; }
    [[nodiscard]] bool playbackMode() const { return m_flags.PlaybackMode; }
    [[nodiscard]] bool recording() const { return m_flags.Recording; }
    [[nodiscard]] bool capturing() const { return m_flags.Capturing; }
    [[nodiscard]] bool seeking() const { return m_flags.Seeking; }
    [[nodiscard]] bool paused() const { return m_flags.Paused; }

    // The transitions. Each does nothing where it is not allowed (see its comment).

    /// Record, when not recording: the recording is armed (not capturing yet). Playback and its
    /// seek end.
    void startRecording();
    /// The relay opens a game connection: an armed recording starts capturing.
    void enterGame();
    /// Stop Recording: recording and capturing end.
    void stopRecording();
    /// Play, when not in playback mode: a recording ends without being saved.
    void startPlayback();
    /// Stop, in playback mode: playback and its seek end.
    void stopPlayback();
    /// Go, in playback mode.
    void startSeeking();
    /// The seek reached its target or was stopped.
    void endSeeking();
    /// The speed became 0 (true) or left it.
    void setPaused(bool paused);

Q_SIGNALS:
    // Emitted after the flags changed, in the order: seeking, playback mode, recording.
    void seekingChanged(bool seeking);
    void playbackModeChanged(bool playbackMode);
    void recordingChanged(bool recording);

private:
    /// Puts `next` in place and emits a signal for each of the three flags above that changed.
    void become(const ModeFlags& next);

    ModeFlags m_flags;
};

} // namespace kinorell
