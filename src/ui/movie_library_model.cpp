#include "ui/movie_library_model.h"

#include <algorithm>
#include <unordered_set>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {

namespace {

/// Changes to the folder come in bursts (a save writes a file beside the movie, then renames it):
/// the model looks once they have settled.
constexpr int kSettleMs = 150;

/// A time of a movie as a clock shows it: "4:05", "1:02:03".
QString clockText(std::int32_t milliseconds) {
    const std::int64_t seconds = std::max<std::int32_t>(milliseconds, 0) / 1000;
    const std::int64_t hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60,
                                               hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds)
                     : minutesAndSeconds;
}

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

/// The folder's movies, each summarised anew unless `cache` holds it at the same size and time.
std::vector<MovieLibraryModel::Entry>
lookAtFolder(const QString& folder, const QHash<QString, MovieLibraryModel::Entry>& cache,
             const std::atomic<bool>& cancel) {
    std::vector<MovieLibraryModel::Entry> found;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.rec")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (cancel.load(std::memory_order_relaxed)) {
            break;
        }
        MovieLibraryModel::Entry entry;
        entry.fileName = file.fileName();
        entry.modified = file.lastModified();
        const auto cached = cache.constFind(file.filePath());
        if (cached != cache.constEnd() && cached->modified == entry.modified &&
            cached->summary.size == file.size()) {
            entry.summary = cached->summary;
        } else {
            entry.summary = summarizeMovieFile(file.filePath(), &cancel);
        }
        found.push_back(std::move(entry));
    }
    return found;
}

} // namespace

struct MovieLibraryModel::Look {
    std::atomic<bool> cancel{false};
};

MovieLibraryModel::MovieLibraryModel(QString folder, QObject* parent)
    : QAbstractTableModel(parent)
    , m_folder(std::move(folder))
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this)) {
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &MovieLibraryModel::refresh);
    m_watcher->addPath(m_folder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    startLook();
}

MovieLibraryModel::~MovieLibraryModel() {
    // A look still running ends at its next file and its result goes nowhere.
    if (m_running) {
        m_running->cancel = true;
    }
}

int MovieLibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int MovieLibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MovieLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Name:
        return QStringLiteral("Name");
    case Recorded:
        return QStringLiteral("Recorded");
    case Length:
        return QStringLiteral("Length");
    case Size:
        return QStringLiteral("Size");
    case Client:
        return QStringLiteral("Client");
    case Server:
        return QStringLiteral("Server");
    case Character:
        return QStringLiteral("Character");
    case Markers:
        return QStringLiteral("Markers");
    default:
        return {};
    }
}

Qt::ItemFlags MovieLibraryModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Name) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant MovieLibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Entry& e = entry(index.row());
    const MovieSummary& s = e.summary;
    const MovieFacts* facts = s.facts ? &*s.facts : nullptr;
    const bool playable = s.error.isEmpty();
    if (role == Qt::ToolTipRole) {
        if (!playable) {
            return QStringLiteral("This file cannot be played: %1.").arg(s.error);
        }
        if (index.column() == Recorded && (!facts || !facts->startedAtUtcMs)) {
            return QStringLiteral("When the file was last written: the movie does not say when "
                                  "it was recorded.");
        }
        if (index.column() == Markers && facts && !facts->markers.empty()) {
            QStringList lines;
            for (const MovieMarker& marker : facts->markers) {
                lines << QStringLiteral("%1  %2").arg(clockText(marker.time), text(marker.label));
            }
            return lines.join(QLatin1Char('\n'));
        }
        if (!s.trailerNote.isEmpty()) {
            return QStringLiteral("The movie's facts were ignored: %1.").arg(s.trailerNote);
        }
        return {};
    }
    if (role == Qt::ForegroundRole && !playable) {
        return QColor(Qt::gray);
    }
    const bool display = role == Qt::DisplayRole || role == Qt::EditRole;
    if (!display && role != kSortRole) {
        return {};
    }
    switch (index.column()) {
    case Name:
        return e.fileName;
    case Recorded: {
        // Shown in local time, as the file's own time is.
        const QDateTime when = facts && facts->startedAtUtcMs
                                   ? QDateTime::fromMSecsSinceEpoch(*facts->startedAtUtcMs)
                                   : e.modified;
        if (role == kSortRole) {
            return when.toMSecsSinceEpoch();
        }
        return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    case Length:
        if (role == kSortRole) {
            return playable ? s.duration : -1;
        }
        return playable ? clockText(s.duration) : QStringLiteral("cannot be played");
    case Size:
        if (role == kSortRole) {
            return s.size;
        }
        return QLocale().formattedDataSize(s.size, 1);
    case Client:
        if (!facts) {
            return QString();
        }
        if (!facts->clientVersion.isEmpty()) {
            return text(facts->clientVersion);
        }
        return facts->clientBuild != 0 ? QStringLiteral("build %1").arg(facts->clientBuild)
                                       : QString();
    case Server:
        if (!facts || facts->loginHost.isEmpty()) {
            return QString();
        }
        return QStringLiteral("%1:%2").arg(text(facts->loginHost)).arg(facts->loginPort);
    case Character:
        if (!facts || facts->character.isEmpty()) {
            return QString();
        }
        return facts->world.isEmpty()
                   ? text(facts->character)
                   : QStringLiteral("%1 on %2").arg(text(facts->character), text(facts->world));
    case Markers: {
        const auto count = facts ? static_cast<int>(facts->markers.size()) : 0;
        if (role == kSortRole) {
            return count;
        }
        return count > 0 ? QString::number(count) : QString();
    }
    default:
        return {};
    }
}

bool MovieLibraryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != Name) {
        return false;
    }
    if (value.toString() == entry(index.row()).fileName) {
        return false;
    }
    QString error;
    if (!rename(index.row(), value.toString(), &error)) {
        Q_EMIT renameFailed(error);
        return false;
    }
    return true;
}

QString MovieLibraryModel::filePath(int row) const {
    return QDir(m_folder).filePath(entry(row).fileName);
}

int MovieLibraryModel::rowOf(const QString& fileName) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return e.fileName == fileName; });
    return found == m_entries.end() ? -1 : static_cast<int>(found - m_entries.begin());
}

bool MovieLibraryModel::rename(int row, const QString& newName, QString* error) {
    QString name = newName.trimmed();
    if (!name.endsWith(QStringLiteral(".rec"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".rec");
    }
    // Only a name in this folder: no separators, nothing that climbs out of it.
    const bool plain = name != QStringLiteral(".rec") && !name.contains(QLatin1Char('/')) &&
                       !name.contains(QLatin1Char('\\')) && !name.startsWith(QLatin1Char('.'));
    if (!plain) {
        *error = QStringLiteral("\"%1\" is not a plain file name").arg(newName);
        return false;
    }
    const QString from = filePath(row);
    const QString to = QDir(m_folder).filePath(name);
    if (QFileInfo::exists(to)) {
        *error = QStringLiteral("a file named \"%1\" is already there").arg(name);
        return false;
    }
    QFile file(from);
    if (!file.rename(to)) {
        *error =
            QStringLiteral("could not rename %1: %2").arg(entry(row).fileName, file.errorString());
        return false;
    }
    // The row follows at once; the watcher's look then finds the same.
    Entry& renamed = m_entries.at(std::size_t(row));
    m_cache.insert(to, renamed);
    m_cache.remove(from);
    renamed.fileName = name;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

void MovieLibraryModel::refresh() {
    startLook();
}

void MovieLibraryModel::startLook() {
    if (m_running) {
        m_lookAgain = true;
        return;
    }
    auto look = std::make_shared<Look>();
    m_running = look;
    auto* watcher = new QFutureWatcher<std::vector<Entry>>(this);
    connect(watcher, &QFutureWatcher<std::vector<Entry>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_running.reset();
        takeLook(watcher->result());
        if (m_lookAgain) {
            m_lookAgain = false;
            startLook();
        }
        Q_EMIT scanFinished();
    });
    watcher->setFuture(QtConcurrent::run([folder = m_folder, cache = m_cache, look] {
        return lookAtFolder(folder, cache, look->cancel);
    }));
}

void MovieLibraryModel::takeLook(std::vector<Entry> found) {
    QHash<QString, Entry> cache;
    QHash<QString, std::size_t> foundAt;
    for (std::size_t i = 0; i < found.size(); ++i) {
        cache.insert(QDir(m_folder).filePath(found[i].fileName), found[i]);
        foundAt.insert(found[i].fileName, i);
    }
    m_cache = std::move(cache);

    // Rows that went, from the last, so that the rows before keep their numbers.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!foundAt.contains(m_entries[std::size_t(row)].fileName)) {
            beginRemoveRows({}, row, row);
            m_entries.erase(m_entries.begin() + row);
            endRemoveRows();
        }
    }
    // Rows that stayed, changed or not, then the new ones at the end.
    QSet<QString> shown;
    for (int row = 0; row < rowCount(); ++row) {
        Entry& e = m_entries[std::size_t(row)];
        shown.insert(e.fileName);
        const Entry& now = found[foundAt.value(e.fileName)];
        if (now.modified != e.modified || now.summary.size != e.summary.size) {
            e = now;
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
    std::vector<Entry> added;
    for (Entry& e : found) {
        if (!shown.contains(e.fileName)) {
            added.push_back(std::move(e));
        }
    }
    if (!added.empty()) {
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(m_entries));
        endInsertRows();
    }
}

} // namespace kinorell
