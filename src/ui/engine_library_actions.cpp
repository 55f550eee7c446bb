#include "ui/engine_library_actions.h"

#include "engine/engine.h"
#include "ui/movies_window.h"

namespace kinorell {

LibraryActions engineLibraryActions(Engine& engine) {
    LibraryActions actions;
    actions.isRecording = [&engine] {
        return engine.state().modes.recording();
    };
    // Playing a chosen movie, going to a time of it, where it stands and marking a recording join
    // here once the engine offers them (Engine::playMovie, seekToTime, playbackPosition and
    // addMarker); until then the window keeps their controls disabled.
    return actions;
}

void followEngine(Engine& engine, frmMovies& window) {
    QObject::connect(&engine, &Engine::recordingChanged, &window, &frmMovies::setRecording);
    // Engine::playingMovieChanged goes to frmMovies::setPlayingMovie once the engine has it.
}

} // namespace kinorell
