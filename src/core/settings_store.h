#pragma once

#include "core/settings.h"

#include <cstdint>

#include <QByteArray>
#include <QString>

namespace kinorell {

/// The settings file: an INI file at a path of the caller's choosing (the program passes
/// defaultFilePath()). Reading never fails loudly: a missing file is a first start, and a file that
/// cannot be read or holds something other than valid settings gives the defaults and says why.
/// Only a regular file with a single name is read or replaced: a link, a FIFO or a device placed
/// there is left alone, and never waited on.
class SettingsStore {
public:
    /// An empty path keeps nothing: load() gives the defaults and save() does nothing.
    explicit SettingsStore(QString filePath);

    /// The user's configuration file in the platform's usual place.
    [[nodiscard]] static QString defaultFilePath();

    struct Loaded {
        Settings settings;
        /// Empty when the file was read (or there was none); otherwise one line for the log.
        QString problem;
    };
    [[nodiscard]] Loaded load() const;

    /// Writes the whole file anew (a new file renamed over the old one); false when it could not
    /// be written, with the reason in `why`.
    bool save(const Settings& settings, QString* why = nullptr) const;

    [[nodiscard]] const QString& filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace kinorell
