#pragma once

#include "core/log.h"

#include <functional>

#include <QByteArray>
#include <QString>

namespace kinorell {

/// The log file: "Kinorell.log" in the data folder. Every write opens the file, appends, and
/// closes it again, so the file can be read or copied at any time. Only a regular file with a
/// single name is written: a FIFO, a device or a link put in its place while Kinorell runs is
/// neither waited on nor written through.
class LogFileSink final : public LogSink {
public:
    /// `refused` (if any) hears, once, that something other than such a file stands in the log's
    /// place, and why.
    explicit LogFileSink(const QString& folder,
                         std::function<void(const QString& why)> refused = {});

    void clear() override;
    QString write(const QByteArray& text) override;
    [[nodiscard]] QString place() const override { return m_filePath; }

private:
    QString m_filePath;
    std::function<void(const QString&)> m_refused;
};

} // namespace kinorell
