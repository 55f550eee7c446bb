#include "core/log_file_sink.h"

#include "platform/plain_file.h"

#include <utility>

#include <QDir>
#include <QFile>

namespace kinorell {

LogFileSink::LogFileSink(const QString& folder, std::function<void(const QString&)> refused)
    : m_filePath(QDir(folder).filePath(QString::fromLatin1(Log::kFileName)))
    , m_refused(std::move(refused)) {}

void LogFileSink::clear() {
    QFile::remove(m_filePath);
}

QString LogFileSink::write(const QByteArray& text) {
    const platform::FileOutcome written = platform::appendToPlainFile(m_filePath, text);
    if (written.refused() && m_refused) {
        // Said once: the log may be refused at every line from now on.
        std::exchange(m_refused, {})(written.error);
    }
    return written.done() ? QString() : written.error;
}

} // namespace kinorell
