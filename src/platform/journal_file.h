#pragma once

#include <cstdint>
#include <memory>

#include <QString>

namespace kinorell::platform {

/// A file that one thread extends at its end while another pushes it to the disk and patches bytes
/// already written, as a recording journal needs. The file is locked for as long as a JournalFile
/// holds it open, and the lock goes with the process however the process ends, so a journal that
/// is locked belongs to a program still running. All calls may run on any thread; append() is meant
/// for one thread, writeAt() and sync() may run beside it on another.
class JournalFile {
public:
    virtual ~JournalFile() = default;

    /// Creates the file at `path`, failing when anything exists there already, and locks it.
    static std::unique_ptr<JournalFile> createNew(const QString& path, QString* error);

    /// Opens an existing file for reading and writing and locks it. When another process holds
    /// the lock, returns nothing with `lockedElsewhere` set.
    static std::unique_ptr<JournalFile> openExisting(const QString& path, bool* lockedElsewhere,
                                                     QString* error);

    /// Writes all of `data` at the end of what was appended so far. False, with the system's
    /// reason, when not all of it could be written.
    virtual bool append(const char* data, std::int64_t size, QString* error) = 0;

    /// Writes `data` at `offset` without moving where append() writes.
    virtual bool writeAt(std::int64_t offset, const char* data, std::int64_t size,
                         QString* error) = 0;

    /// Cuts the file to `size` bytes.
    virtual bool truncate(std::int64_t size, QString* error) = 0;

    /// Returns once what was written so far is on the disk (the data and the file's size).
    virtual bool sync(QString* error) = 0;

    /// Returns once the file's name in its folder is on the disk, so that a power cut cannot leave
    /// the synced data without a name. Once for a new file is enough.
    virtual bool syncName(const QString& path, QString* error) = 0;

    /// Whether `path` still names this file: false once it was removed or replaced, when writes
    /// still succeed but reach nothing that a later start would find.
    [[nodiscard]] virtual bool isAt(const QString& path) const = 0;
};

} // namespace kinorell::platform
