#pragma once

#include <QString>

namespace kinorell {

/// The folder where one run keeps its movies ("*.rec") and Kinorell.log; decided once at start.
///
/// - `requested` (from --folder), when given: that folder, made absolute and created when missing.
/// - Otherwise `programFolder` when this user can write there: a copy of the program in a folder
///   of its own keeps its data beside itself.
/// - Otherwise `userDataFolder` (the per-user application data folder), created when missing:
///   an installed program lives in a folder only the system may write.
///
/// A folder that cannot be created is still the answer; the log's start says what went wrong.
[[nodiscard]] QString chooseDataFolder(const QString& requested, const QString& programFolder,
                                       const QString& userDataFolder);

} // namespace kinorell
