#pragma once

#include <QString>

namespace kinorell {

/// Whether anything has the name `path`: a file, a folder, or a link, whether or not it leads
/// anywhere.
[[nodiscard]] bool isNameTaken(const QString& path);

/// `fileName` if nothing of that name is in `folder`, otherwise the first free one of "stem
/// (2).ext", "stem (3).ext", ..., where `extension` (such as ".rec") is the part that the number
/// goes before.
[[nodiscard]] QString freeFileName(const QString& folder, const QString& fileName,
                                   const QString& extension);

} // namespace kinorell
