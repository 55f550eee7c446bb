#pragma once

#include "ui/library_actions.h"

namespace kinorell {

class Engine;
class frmMovies;

/// The library's calls, made on `engine`: the one place where the library meets the engine.
[[nodiscard]] LibraryActions engineLibraryActions(Engine& engine);

/// Keeps `window` told of what `engine` does that it shows: a recording that starts or ends, a
/// movie that starts or stops playing.
void followEngine(Engine& engine, frmMovies& window);

} // namespace kinorell
