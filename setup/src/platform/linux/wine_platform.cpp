#include "platform/linux/wine_platform.h"

#include "platform/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace kinorell::setup {

namespace {

/// Windows, and Wine on its drives, do not tell "X.OCX" from "x.ocx". Where the exact name is
/// missing, a file whose name differs only in case is taken as the same file, so a copy replaces
/// it instead of leaving two files that Wine could confuse.
QString existingSpelling(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        return path;
    }
    const QDir folder = info.absoluteDir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0) {
            return folder.filePath(entry);
        }
    }
    return path;
}

QString winePrefixFrom(const QProcessEnvironment& environment) {
    QString prefix = environment.value(QStringLiteral("WINEPREFIX"));
    if (prefix.isEmpty()) {
        QString home = environment.value(QStringLiteral("HOME"));
        if (home.isEmpty()) {
            home = QDir::homePath();
        }
        prefix = home + QStringLiteral("/.wine");
    }
    return QDir::cleanPath(QFileInfo(prefix).absoluteFilePath());
}

} // namespace

WinePlatform::WinePlatform(const QProcessEnvironment& environment)
    : m_environment(environment)
    , m_prefix(winePrefixFrom(m_environment)) {}

QString WinePlatform::systemFolder() {
    const QString folder = m_prefix + QStringLiteral("/drive_c/windows/system32");
    return QFileInfo(folder).isDir() ? folder : QString();
}

bool WinePlatform::copyReplacing(const QString& from, const QString& to) {
    QFile source(existingSpelling(from));
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Written beside the target and renamed over it: a failed copy leaves the old file whole.
    QSaveFile target(existingSpelling(to));
    if (!target.open(QIODevice::WriteOnly)) {
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            target.cancelWriting();
            return false;
        }
        if (n == 0) {
            break;
        }
        if (target.write(buffer, n) != n) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

QString WinePlatform::toolPath(const QString& path) const {
    // Wine shows the prefix's drive_c as C: and the whole Unix tree as Z:.
    const QString clean = QDir::cleanPath(path);
    const QString driveC = m_prefix + QStringLiteral("/drive_c/");
    QString windowsPath = clean.startsWith(driveC)
                              ? QStringLiteral("C:/") + clean.mid(driveC.size())
                              : QStringLiteral("Z:") + clean;
    return windowsPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void WinePlatform::startRegistrationTool(const QStringList& arguments,
                                         std::function<void(CommandResult)> done) {
    // Looked up in the PATH the child gets, so that what runs is what the environment names.
    const QString wine = QStandardPaths::findExecutable(
        QStringLiteral("wine"),
        m_environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    if (wine.isEmpty()) {
        reportLater(&m_processes, done, CommandResult::NotStarted);
        return;
    }
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("WINEPREFIX"), m_prefix);
    auto* process = new QProcess;
    process->setProgram(wine);
    process->setArguments(QStringList{QStringLiteral("regsvr32")} + arguments);
    process->setProcessEnvironment(environment);
    runProcess(process, &m_processes, done);
}

std::unique_ptr<SetupPlatform> createSystemPlatform() {
    return std::make_unique<WinePlatform>();
}

} // namespace kinorell::setup
