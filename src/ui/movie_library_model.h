#pragma once

#include "movie/movie_scan.h"

#include <atomic>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace kinorell {

/// Every movie (*.rec) of the movie folder, one row each, for the library window.
///
/// The folder is listed and each movie summarised (movie_scan.h) off the event loop; a summary is
/// kept for as long as its file keeps its path, size and modification time, so the folder is read
/// once per run and a later look reads only what changed. The model follows the folder by itself
/// as files come, go or change, and lives as long as the program: the window that shows it can
/// close and open again without a new scan.
class MovieLibraryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Recorded, Length, Size, Client, Server, Character, Markers, ColumnCount };
    /// The value a column sorts by: numbers for times, sizes and counts, text for the rest.
    static constexpr int kSortRole = Qt::UserRole;

    struct Entry {
        QString fileName;
        QDateTime modified;
        MovieSummary summary;
    };

    explicit MovieLibraryModel(QString folder, QObject* parent = nullptr);
    ~MovieLibraryModel() override;
    MovieLibraryModel(const MovieLibraryModel&) = delete;
    MovieLibraryModel& operator=(const MovieLibraryModel&) = delete;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Editing the name renames the file (see rename()).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    [[nodiscard]] const QString& folder() const { return m_folder; }
    [[nodiscard]] const Entry& entry(int row) const { return m_entries.at(std::size_t(row)); }
    [[nodiscard]] QString filePath(int row) const;
    /// The row of the movie with this file name, or -1.
    [[nodiscard]] int rowOf(const QString& fileName) const;

    /// Looks at the folder again (the model does so by itself when the folder changes).
    void refresh();
    /// A look at the folder runs in the background.
    [[nodiscard]] bool isScanning() const { return m_running != nullptr; }

    /// Renames the movie of `row` to `newName` in the same folder (".rec" is added when missing).
    /// The name must be a plain file name of no other file there. On failure says why.
    bool rename(int row, const QString& newName, QString* error);

Q_SIGNALS:
    /// A look at the folder ended and the rows show what it found.
    void scanFinished();
    /// A rename typed into the table failed, and why.
    void renameFailed(const QString& reason);

private:
    struct Look;
    void startLook();
    void takeLook(std::vector<Entry> found);

    QString m_folder;
    std::vector<Entry> m_entries;
    /// Summaries by file path, each valid for the size and time it was taken at.
    QHash<QString, Entry> m_cache;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    std::shared_ptr<Look> m_running;
    bool m_lookAgain = false;
};

} // namespace kinorell
