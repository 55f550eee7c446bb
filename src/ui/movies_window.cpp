#include "ui/movies_window.h"

#include "core/time_text.h"
#include "movie/movie_check.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "movie/movie_records.h"
#include "ui/movie_library_model.h"
#include "ui/movie_timeline.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {

namespace {

/// The timeline's bars.
constexpr int kTimelineIntervals = 240;
/// How often the timeline reads the position of the movie that plays.
constexpr int kPositionIntervalMs = 250;

QString clockText(std::int32_t milliseconds) {
    const std::int32_t seconds = std::max(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

/// What Verify found, said as `kinorell-movie verify` says it.
struct Verification {
    QString summary;
    QStringList details;
    bool sound = false;
};

Verification verifyFile(const QString& path, const QString& name) {
    Verification result;
    Movie movie;
    QString error;
    if (!readMovieFile(path, movie, &error)) {
        result.summary = QStringLiteral("%1 cannot be played: %2.").arg(name, error);
        return result;
    }
    // The file was a regular one a moment ago; its trailer is read from its end, a few KiB.
    MovieTrailer trailer;
    qint64 fileSize = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        fileSize = file.size();
        trailer =
            readMovieTrailer(file, fileSize, movie_records::kHeaderSize + movie.records().size());
    }
    const MovieCheck check = checkMovie(movie, fileSize, trailer);
    for (const QString& note : check.notes) {
        result.details << QStringLiteral("note: %1").arg(note);
    }
    for (const QString& problem : check.problems) {
        result.details << QStringLiteral("problem: %1").arg(problem);
    }
    result.sound = check.problems.isEmpty();
    result.summary = result.sound
                         ? QStringLiteral("%1: sound movie, %2 packets, %3%4")
                               .arg(name)
                               .arg(movie.packetCount())
                               .arg(timeText(movie.lastTime()))
                               .arg(trailer.facts ? QStringLiteral(", with its facts") : QString())
                         : QStringLiteral("%1: %2").arg(name, check.problems.front());
    return result;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

frmMovies::frmMovies(MovieLibraryModel& model, LibraryActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("frmMovies"));
    setWindowTitle(QStringLiteral("Movies"));
    buildControls();
    m_recording = m_actions.isRecording && m_actions.isRecording();
    syncButtons();
    setStatus(
        m_model.isScanning() && m_model.rowCount() == 0
            ? QStringLiteral("Reading the movie folder...")
            : QStringLiteral("%1 movies in %2").arg(m_model.rowCount()).arg(m_model.folder()));
}

frmMovies::~frmMovies() {
    if (m_timelineCancel) {
        *m_timelineCancel = true;
    }
}

void frmMovies::buildControls() {
    filterBox = new QLineEdit(this);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    filterBox->setPlaceholderText(
        QStringLiteral("Filter by name, date, client, server or character"));
    filterBox->setClearButtonEnabled(true);

    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(&m_model);
    proxy->setSortRole(MovieLibraryModel::kSortRole);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy->setSortLocaleAware(true);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterKeyColumn(-1);
    connect(filterBox, &QLineEdit::textChanged, proxy,
            &QSortFilterProxyModel::setFilterFixedString);

    table = new QTableView(this);
    table->setObjectName(QStringLiteral("movieTable"));
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(MovieLibraryModel::Recorded, Qt::DescendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::EditKeyPressed);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setColumnWidth(MovieLibraryModel::Name, 200);
    table->setColumnWidth(MovieLibraryModel::Recorded, 130);
    table->setColumnWidth(MovieLibraryModel::Server, 150);
    table->setColumnWidth(MovieLibraryModel::Character, 150);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        syncButtons();
        showTimeline();
    });
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != MovieLibraryModel::Name) {
            play();
        }
    });

    playButton = button(this, "playButton", QStringLiteral("Play"));
    renameButton = button(this, "renameButton", QStringLiteral("Rename"));
    deleteButton = button(this, "deleteButton", QStringLiteral("Delete"));
    showButton = button(this, "showButton", QStringLiteral("Show in folder"));
    verifyButton = button(this, "verifyButton", QStringLiteral("Verify"));
    markButton = button(this, "markButton", QStringLiteral("Mark"));
    markButton->setToolTip(
        QStringLiteral("Marks this moment of the recording (the Pause key does the same while the "
                       "game has the focus)."));
    connect(playButton, &QPushButton::clicked, this, &frmMovies::play);
    connect(renameButton, &QPushButton::clicked, this, &frmMovies::rename);
    connect(deleteButton, &QPushButton::clicked, this, &frmMovies::remove);
    connect(showButton, &QPushButton::clicked, this, &frmMovies::showInFolder);
    connect(verifyButton, &QPushButton::clicked, this, &frmMovies::verify);
    connect(markButton, &QPushButton::clicked, this, &frmMovies::mark);

    timeline = new MovieTimeline(this);
    connect(timeline, &MovieTimeline::timeClicked, this, &frmMovies::seek);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    positionTimer = new QTimer(this);
    positionTimer->setObjectName(QStringLiteral("positionTimer"));
    positionTimer->setInterval(kPositionIntervalMs);
    connect(positionTimer, &QTimer::timeout, this, &frmMovies::pollPosition);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {playButton, renameButton, deleteButton, showButton, verifyButton}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(markButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterBox);
    layout->addWidget(table, 3);
    layout->addLayout(buttons);
    layout->addWidget(timeline, 1);
    layout->addWidget(statusLabel);
    resize(900, 560);

    connect(&m_model, &MovieLibraryModel::scanFinished, this, [this] {
        setStatus(QStringLiteral("%1 movies in %2").arg(m_model.rowCount()).arg(m_model.folder()));
        syncButtons();
    });
    connect(&m_model, &MovieLibraryModel::renameFailed, this, &frmMovies::setStatus);
}

int frmMovies::selectedRow() const {
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return -1;
    }
    return proxy->mapToSource(rows.front()).row();
}

QString frmMovies::selectedMovie() const {
    const int row = selectedRow();
    return row < 0 ? QString() : m_model.entry(row).fileName;
}

void frmMovies::selectMovie(const QString& fileName) {
    const int row = m_model.rowOf(fileName);
    if (row < 0) {
        return;
    }
    const QModelIndex index = proxy->mapFromSource(m_model.index(row, 0));
    if (index.isValid()) {
        table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        table->scrollTo(index);
    }
}

void frmMovies::syncButtons() {
    const int row = selectedRow();
    const bool selected = row >= 0;
    const bool playable = selected && m_model.entry(row).summary.error.isEmpty();
    playButton->setEnabled(playable && bool(m_actions.play));
    renameButton->setEnabled(selected);
    deleteButton->setEnabled(selected);
    verifyButton->setEnabled(selected);
    markButton->setEnabled(m_recording && bool(m_actions.addMarker));
    const bool playsHere =
        selected && !m_playing.isEmpty() && m_model.entry(row).fileName == m_playing;
    timeline->setSeekable(playsHere && bool(m_actions.seekToTime));
}

void frmMovies::showTimeline() {
    if (m_timelineCancel) {
        *m_timelineCancel = true;
        m_timelineCancel.reset();
    }
    const int request = ++m_timelineRequest;
    const int row = selectedRow();
    if (row < 0) {
        timeline->showMessage(QStringLiteral("Select a movie to see its timeline."));
        return;
    }
    const MovieLibraryModel::Entry& entry = m_model.entry(row);
    if (!entry.summary.error.isEmpty()) {
        timeline->showMessage(
            QStringLiteral("This file cannot be played: %1.").arg(entry.summary.error));
        return;
    }
    timeline->showMessage(QStringLiteral("Reading %1...").arg(entry.fileName));
    std::vector<MovieMarker> markers =
        entry.summary.facts ? entry.summary.facts->markers : std::vector<MovieMarker>{};
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_timelineCancel = cancel;
    auto* watcher = new QFutureWatcher<ServerDataTimeline>(this);
    connect(watcher, &QFutureWatcher<ServerDataTimeline>::finished, this,
            [this, watcher, request, markers = std::move(markers)]() mutable {
                watcher->deleteLater();
                if (request != m_timelineRequest) {
                    return; // another movie was selected meanwhile
                }
                m_timelineCancel.reset();
                timeline->setMovie(watcher->result(), std::move(markers));
                syncButtons();
                pollPosition();
            });
    watcher->setFuture(QtConcurrent::run([path = m_model.filePath(row), cancel] {
        return serverDataTimeline(path, kTimelineIntervals, cancel.get());
    }));
}

void frmMovies::setRecording(bool recording) {
    m_recording = recording;
    syncButtons();
}

void frmMovies::setPlayingMovie(const QString& fileName) {
    m_playing = fileName;
    if (m_playing.isEmpty()) {
        positionTimer->stop();
        timeline->setPosition(std::nullopt);
    } else {
        positionTimer->start();
        pollPosition();
    }
    syncButtons();
}

void frmMovies::pollPosition() {
    if (m_playing.isEmpty() || !m_actions.playbackPosition) {
        return;
    }
    const LibraryPlayback now = m_actions.playbackPosition();
    const bool here = !now.movie.isEmpty() && now.movie == selectedMovie();
    timeline->setPosition(here ? std::optional<std::int32_t>(now.time) : std::nullopt);
}

void frmMovies::play() {
    const QString name = selectedMovie();
    if (name.isEmpty() || !m_actions.play || !playButton->isEnabled()) {
        return;
    }
    m_actions.play(name);
    setStatus(QStringLiteral("%1 is the first movie of the list: log in with an empty account "
                             "number and password to watch it.")
                  .arg(name));
}

void frmMovies::rename() {
    const QModelIndexList rows = table->selectionModel()->selectedRows(MovieLibraryModel::Name);
    if (!rows.isEmpty()) {
        table->setCurrentIndex(rows.front());
        table->edit(rows.front());
    }
}

void frmMovies::remove() {
    const QString name = selectedMovie();
    if (name.isEmpty()) {
        return;
    }
    const QString path = m_model.filePath(selectedRow());
    if (QFile::moveToTrash(path)) {
        setStatus(QStringLiteral("%1 was moved to the trash.").arg(name));
        m_model.refresh();
        return;
    }
    // No trash for this folder: the file would be gone for good, so ask first.
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Delete movie"),
        QStringLiteral("There is no trash for this folder. Delete %1 for good?").arg(name),
        QMessageBox::Yes | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, name] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) {
            removeForGood(name);
        }
    });
    box->open();
}

void frmMovies::removeForGood(const QString& fileName) {
    const int row = m_model.rowOf(fileName);
    if (row < 0) {
        return;
    }
    QFile file(m_model.filePath(row));
    if (file.remove()) {
        setStatus(QStringLiteral("%1 was deleted.").arg(fileName));
        m_model.refresh();
    } else {
        setStatus(QStringLiteral("Could not delete %1: %2").arg(fileName, file.errorString()));
    }
}

void frmMovies::showInFolder() {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_model.folder()))) {
        setStatus(QStringLiteral("No file manager could show %1.").arg(m_model.folder()));
    }
}

void frmMovies::verify() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    const MovieLibraryModel::Entry& entry = m_model.entry(row);
    setStatus(QStringLiteral("Verifying %1...").arg(entry.fileName));
    verifyButton->setEnabled(false);
    auto* watcher = new QFutureWatcher<Verification>(this);
    connect(watcher, &QFutureWatcher<Verification>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Verification result = watcher->result();
        setStatus(result.summary);
        syncButtons();
        auto* box =
            new QMessageBox(result.sound ? QMessageBox::Information : QMessageBox::Warning,
                            QStringLiteral("Verify"), result.summary, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("verifyReport"));
        box->setDetailedText(result.details.join(QLatin1Char('\n')));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        Q_EMIT verified();
    });
    watcher->setFuture(QtConcurrent::run(
        [path = m_model.filePath(row), name = entry.fileName] { return verifyFile(path, name); }));
}

void frmMovies::mark() {
    if (!m_actions.addMarker) {
        return;
    }
    setStatus(m_actions.addMarker() ? QStringLiteral("Marked this moment of the recording.")
                                    : QStringLiteral("Nothing is being recorded: no marker set."));
}

void frmMovies::seek(std::int32_t milliseconds) {
    if (!m_actions.seekToTime) {
        return;
    }
    setStatus(m_actions.seekToTime(milliseconds)
                  ? QStringLiteral("Going to %1 of %2.").arg(clockText(milliseconds), m_playing)
                  : QStringLiteral("Could not go to %1.").arg(clockText(milliseconds)));
}

void frmMovies::setStatus(const QString& text) {
    statusLabel->setText(text);
}

} // namespace kinorell
