#include "core/data_folder.h"

#include "platform/file_lock.h"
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

DataFolderLock::DataFolderLock(const QString& folder)
    : m_folder(folder) {
    QString error;
    m_heldElsewhere =
        platform::FileLock::acquire(QDir(folder).filePath(QString::fromLatin1(kFileName)), &m_lock,
                                    &error) == platform::FileLock::Result::HeldElsewhere;
}

DataFolderLock::~DataFolderLock() = default;

QString DataFolderLock::heldElsewhereText() const {
    return QStringLiteral("Another Kinorell is running with its movies and log in \"%1\", so this "
                          "one ends without touching them.\n\nTo run a second Kinorell, start it "
                          "with --folder FOLDER and a folder of its own.")
        .arg(QDir::toNativeSeparators(m_folder));
}

} // namespace kinorell
