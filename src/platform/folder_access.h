#pragma once

#include <QString>

namespace kinorell::platform {

/// Whether this user can create files in `folder`: false when it is no folder or the system would
/// refuse. On Windows, where a folder's access list decides and the read-only attribute means
/// nothing for folders, a file is created in it and removed at once to find out; elsewhere the
/// system's permission check answers.
[[nodiscard]] bool canCreateFilesIn(const QString& folder);

} // namespace kinorell::platform
