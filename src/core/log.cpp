#include "core/log.h"

#include <QDir>
#include <QFile>

namespace kinorell {

Log::Log(const QString& folder)
    : m_filePath(QDir(folder).filePath(QString::fromLatin1(kFileName))) {}

void Log::remove() const {
    QFile::remove(m_filePath);
}

void Log::append(std::initializer_list<QByteArrayView> lines) const {
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    QByteArray text;
    for (QByteArrayView line : lines) {
        text.append(line).append("\r\n");
    }
    file.write(text);
}

} // namespace kinorell
