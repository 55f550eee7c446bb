#include "platform/folder_access.h"

#include <QFileInfo>

namespace kinorell::platform {

bool canCreateFilesIn(const QString& folder) {
    // Qt asks the system (access(2)), which knows the user, the groups and the mount's flags.
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace kinorell::platform
