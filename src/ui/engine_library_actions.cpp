#include "ui/engine_library_actions.h"

#include "engine/engine.h"
#include "ui/movies_window.h"

namespace kinorell {

LibraryActions engineLibraryActions(Engine& engine) {
    LibraryActions actions;
    actions.isRecording = [&engine] {
        return engine.state().modes.recording();
    };
    actions.play = [&engine](const QString& fileName) {
        engine.playMovie(fileName);
    };
    actions.seekToTime = [&engine](std::int32_t milliseconds) {
        return engine.seekToTime(milliseconds);
    };
    actions.playbackPosition = [&engine] {
        const PlaybackPosition position = engine.playbackPosition();
        return LibraryPlayback{position.movie, position.time, position.length};
    };
    actions.addMarker = [&engine] {
        return engine.addMarker();
    };
    return actions;
}

void followEngine(Engine& engine, frmMovies& window) {
    QObject::connect(&engine, &Engine::recordingChanged, &window, &frmMovies::setRecording);
    QObject::connect(&engine, &Engine::playingMovieChanged, &window, &frmMovies::setPlayingMovie);
    window.setPlayingMovie(engine.playbackPosition().movie);
}

} // namespace kinorell
