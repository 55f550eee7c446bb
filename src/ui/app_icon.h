#pragma once

#include <QIcon>

namespace kinorell::ui {

/// Kinorell's icon, a film reel over a strip of film, drawn rather than loaded so that the program
/// needs no image plugin. resources/kinorell.svg is the same drawing for the desktop.
[[nodiscard]] QIcon appIcon();

} // namespace kinorell::ui
