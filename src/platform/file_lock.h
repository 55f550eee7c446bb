#pragma once

#include <memory>

#include <QString>

namespace kinorell::platform {

/// An exclusive lock on a file, held for as long as the object lives; the system drops it with
/// the process however the process ends, so a lock that is held belongs to a program still
/// running.
class FileLock {
public:
    virtual ~FileLock() = default;

    enum class Result { Locked, HeldElsewhere, Failed };

    /// Locks `path`, creating the file when it is missing (a link or anything but a regular file
    /// there fails). On HeldElsewhere or Failed `lock` stays empty; on Failed `error` says why.
    static Result acquire(const QString& path, std::unique_ptr<FileLock>* lock, QString* error);
};

} // namespace kinorell::platform
