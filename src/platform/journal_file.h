#pragma once

#include <cstdint>
#include <memory>

#include <QString>

namespace kinorell::platform {

/// A movie file that one thread extends at its end while another pushes it to the disk and patches
/// bytes already written, as a recording journal needs, and that becomes the saved movie by a
/// rename. The file is locked for as long as a JournalFile holds it open, and the lock goes with
/// the process however the process ends, so a journal that is locked belongs to a program still
/// running. Its name is never followed: a link placed where a journal is looked for is refused,
/// and the file itself is only ever reached through the handle. All calls may run on any thread;
/// append() is meant for one thread, writeAt() and sync() may run beside it on another.
class JournalFile {
public:
    virtual ~JournalFile() = default;

    /// Creates the file at `path`, failing when anything exists there already (a link, even one
    /// that leads nowhere, included), and locks it.
    static std::unique_ptr<JournalFile> createNew(const QString& path, QString* error);

    /// Opens an existing file for reading and writing and locks it, without waiting on it: only a
    /// regular file of one link, and never through a link, so that nothing it writes can reach
    /// another file. When another process holds the lock, returns nothing with `lockedElsewhere`
    /// set.
    static std::unique_ptr<JournalFile> openExisting(const QString& path, bool* lockedElsewhere,
                                                     QString* error);

    /// Writes all of `data` at the end of what was appended so far. False, with the system's
    /// reason, when not all of it could be written.
    virtual bool append(const char* data, std::int64_t size, QString* error) = 0;

    /// Writes `data` at `offset` without moving where append() writes.
    virtual bool writeAt(std::int64_t offset, const char* data, std::int64_t size,
                         QString* error) = 0;

    /// Reads up to `size` bytes at `offset`: how many it read (0 past the end), or -1 with the
    /// system's reason.
    virtual std::int64_t readAt(std::int64_t offset, char* data, std::int64_t size,
                                QString* error) = 0;

    /// The file's size now.
    [[nodiscard]] virtual std::int64_t size() const = 0;

    /// Cuts the file to `size` bytes.
    virtual bool truncate(std::int64_t size, QString* error) = 0;

    /// Returns once what was written so far is on the disk (the data and the file's size).
    virtual bool sync(QString* error) = 0;

    /// Returns once the file's name in its folder is on the disk, so that a power cut cannot leave
    /// the synced data without a name. Once for a new file is enough.
    virtual bool syncName(const QString& path, QString* error) = 0;

    /// Whether `path` still names this file itself (not a link to it): false once it was removed,
    /// renamed or replaced, when writes still succeed but reach nothing that a later start would
    /// find.
    [[nodiscard]] virtual bool isAt(const QString& path) const = 0;

    enum class Replace { No, Yes };
    /// Moves the file from `from`, where it is, to `to` in the same folder, in one step: with
    /// Replace::Yes whatever `to` named is replaced (a link there is itself replaced, never
    /// followed), with Replace::No the move fails when anything has that name. Returns once the
    /// new name is on the disk, as far as the file system allows.
    virtual bool rename(const QString& from, const QString& to, Replace replace,
                        QString* error) = 0;
};

} // namespace kinorell::platform
