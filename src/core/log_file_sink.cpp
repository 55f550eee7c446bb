#include "core/log_file_sink.h"

#include <QDir>
#include <QFile>

namespace kinorell {

LogFileSink::LogFileSink(const QString& folder)
    : m_filePath(QDir(folder).filePath(QString::fromLatin1(Log::kFileName))) {}

void LogFileSink::clear() {
    QFile::remove(m_filePath);
}

QString LogFileSink::write(const QByteArray& text) {
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file.errorString();
    }
    if (file.write(text) != text.size() || !file.flush()) {
        return file.errorString();
    }
    return {};
}

} // namespace kinorell
