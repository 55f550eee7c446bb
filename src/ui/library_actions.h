#pragma once

// What the library window asks of the program beyond the movie folder: playing a movie, going to
// a time of the movie that plays, marking the recording. The window sees only these calls, so it
// is built and tested without an engine; engine_library_actions.h joins them to the engine.

#include <cstdint>
#include <functional>

#include <QString>

namespace kinorell {

/// Where the movie that plays stands, as the engine tells it.
struct LibraryPlayback {
    /// The file name, in the movie folder, of the movie that plays; empty while none plays.
    QString movie;
    /// The moment the client shows, and the time of the movie's last packet, in milliseconds.
    std::int32_t time = 0;
    std::int32_t length = 0;
};

/// A call left empty is one the program cannot do yet: its control is disabled.
struct LibraryActions {
    /// Turns playback on and makes the movie with this file name the next one the client is
    /// offered.
    std::function<void(const QString& fileName)> play;
    /// Goes to a time, in milliseconds, of the movie that plays; false when that cannot be done.
    std::function<bool(std::int32_t milliseconds)> seekToTime;
    /// Where the movie that plays stands; polled while one plays.
    std::function<LibraryPlayback()> playbackPosition;
    /// Marks the current time of the recording; false when nothing is being recorded.
    std::function<bool()> addMarker;
    /// Whether a recording runs (the Mark button is enabled only then).
    std::function<bool()> isRecording;
};

} // namespace kinorell
