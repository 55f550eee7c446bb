#include "core/data_folder.h"

#include "platform/folder_access.h"

#include <QDir>
#include <QFileInfo>

namespace kinorell {
namespace {

QString createdWhenMissing(const QString& folder) {
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QDir().mkpath(path);
    return path;
}

} // namespace

QString chooseDataFolder(const QString& requested, const QString& programFolder,
                         const QString& userDataFolder) {
    if (!requested.isEmpty()) {
        return createdWhenMissing(requested);
    }
    if (!programFolder.isEmpty() && platform::canCreateFilesIn(programFolder)) {
        return QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
    }
    return createdWhenMissing(userDataFolder);
}

} // namespace kinorell
