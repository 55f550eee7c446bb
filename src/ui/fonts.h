#pragma once

#include <QFont>
#include <QString>

namespace kinorell::ui {

// The windows were laid out in pixels for a small bold sans-serif face. These fonts ask for such a
// face where the system has one and fall back to the narrowest sans-serif faces that Debian ships,
// so that the longest status texts still fit the fixed-size window.

/// The labels of the main window and the Go button: bold, 8 points.
[[nodiscard]] QFont labelFont();
/// The seek box and the percentage over the progress bar: bold, 6 points.
[[nodiscard]] QFont smallBoldFont();
/// The Activate, Record and Play buttons: the dialog face, bold, 8 points.
[[nodiscard]] QFont buttonFont();
/// The controls of the Options window: the dialog face, 8 points.
[[nodiscard]] QFont dialogFont();
/// The Options window's frame caption: large and bold.
[[nodiscard]] QFont captionFont();

/// A frame whose caption sits on its top line, as the layouts' pixel positions assume: the first
/// control, 16 pixels down, then clears the line whatever the widget style draws.
[[nodiscard]] QString frameStyleSheet(int captionHeight);

} // namespace kinorell::ui
