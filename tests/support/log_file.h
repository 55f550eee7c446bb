#pragma once

// Reading back the log a run wrote, as a user would open it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace kinorell::test {

/// The bytes of the log in `folder` as they are now; empty when there is no log there. The name is
/// spelled out rather than taken from the program, so that a test also checks where the log goes.
inline QByteArray readLogFile(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("Kinorell.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kinorell::test
