#pragma once

#include "core/log.h"

#include <QByteArray>
#include <QString>

namespace kinorell {

/// The log file: "Kinorell.log" in the data folder. Every write opens the file, appends, and
/// closes it again, so the file can be read or copied at any time.
class LogFileSink final : public LogSink {
public:
    explicit LogFileSink(const QString& folder);

    void clear() override;
    QString write(const QByteArray& text) override;
    [[nodiscard]] QString place() const override { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace kinorell
