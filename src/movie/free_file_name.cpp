#include "movie/free_file_name.h"

#include <QDir>
#include <QFileInfo>

namespace kinorell {

bool isNameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString freeFileName(const QString& folder, const QString& fileName, const QString& extension) {
    const QDir dir(folder);
    if (!isNameTaken(dir.filePath(fileName))) {
        return fileName;
    }
    const QString stem =
        fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    const QString tail = fileName.endsWith(extension) ? extension : QString();
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(tail);
        if (!isNameTaken(dir.filePath(candidate))) {
            return candidate;
        }
    }
}

} // namespace kinorell
