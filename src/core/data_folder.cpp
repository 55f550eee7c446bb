#include "core/data_folder.h"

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
    const QFileInfo program(programFolder);
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable()) {
        return QDir::cleanPath(program.absoluteFilePath());
    }
    return createdWhenMissing(userDataFolder);
}

} // namespace kinorell
