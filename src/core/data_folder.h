#pragma once

#include <memory>

#include <QString>

namespace kinorell {

namespace platform {
class FileLock;
}

/// The folder where one run keeps its movies ("*.rec") and Kinorell.log; decided once at start.
///
/// - `requested` (from --folder), when given: that folder, made absolute and created when missing.
/// - Otherwise `programFolder` when this user can write there: a copy of the program in a folder
///   of its own keeps its data beside itself.
/// - Otherwise `userDataFolder` (the per-user application data folder), created when missing:
///   an installed program lives in a folder only the system may write.
///
/// A folder that cannot be created is still the answer; the log's start says what went wrong.
[[nodiscard]] QString chooseDataFolder(const QString& requested, const QString& programFolder,
                                       const QString& userDataFolder);

/// One run's hold on its data folder: "Kinorell.lock" beside the log, locked for as long as the
/// object lives (the system lets go when the process ends, however it ends). A second Kinorell
/// started on the same folder finds it held and must end before it touches anything there. A
/// folder where no lock can be made (one that cannot be written) is not held by anyone.
class DataFolderLock {
public:
    static constexpr char kFileName[] = "Kinorell.lock";

    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// Another running Kinorell holds the folder.
    [[nodiscard]] bool heldElsewhere() const { return m_heldElsewhere; }
    /// What the user is told then.
    [[nodiscard]] QString heldElsewhereText() const;

private:
    QString m_folder;
    std::unique_ptr<platform::FileLock> m_lock;
    bool m_heldElsewhere = false;
};

} // namespace kinorell
