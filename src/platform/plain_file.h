#pragma once

// The small files Kinorell keeps in folders that another program of the machine can write to: the
// log, the settings, what Activate found in the client. Whatever is placed under such a name must
// never make Kinorell wait (a FIFO, a device) nor write through it (a symbolic or hard link to a
// file elsewhere): only a regular file with a single name is read or written, no link is followed,
// and nothing is opened in a way that could block.

#include <cstdint>

#include <QByteArray>
#include <QString>

namespace kinorell::platform {

/// How a call on a plain file ended.
struct FileOutcome {
    enum class Kind {
        Done,
        /// Nothing is there (reading only).
        Missing,
        /// Something other than a regular file with a single name is there (a link, a FIFO, a
        /// device, a folder): it was left alone.
        Refused,
        /// The system said no (rights, a full disk, a file too large); `error` says why.
        Failed,
    };
    Kind kind = Kind::Failed;
    QString error;

    [[nodiscard]] bool done() const { return kind == Kind::Done; }
    [[nodiscard]] bool refused() const { return kind == Kind::Refused; }
};

/// Reads `path` whole into `contents`; a file of more than `maxSize` bytes fails.
[[nodiscard]] FileOutcome readPlainFile(const QString& path, std::int64_t maxSize,
                                        QByteArray* contents);

/// Appends `bytes` to `path` in one write, creating the file when it is missing.
[[nodiscard]] FileOutcome appendToPlainFile(const QString& path, const QByteArray& bytes);

/// Makes `path` hold `bytes`: they are written to a new file beside it, pushed to the disk and
/// renamed over it, so that `path` holds either the old contents or the new ones, whatever
/// happens. The file keeps its permissions; a new one is for its owner only.
[[nodiscard]] FileOutcome replacePlainFile(const QString& path, const QByteArray& bytes);

} // namespace kinorell::platform
