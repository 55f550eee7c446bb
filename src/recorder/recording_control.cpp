#include "recorder/recording_control.h"

#include "core/log.h"
#include "core/modes.h"
#include "core/prompter.h"
#include "core/version.h"
#include "movie/movie_file.h"
#include "recorder/name_scrambler.h"

#include <memory>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kinorell {

namespace {

/// Records waiting for the end of the event loop's turn are written at once beyond this size.
constexpr qint64 kWriteOutSize = qint64{64} * 1024;

} // namespace

bool isPlainMovieName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(u'\0'));
}

QString completedMovieName(const QString& name) {
    if (name.right(4).toLower() == QLatin1String(".rec")) {
        return name;
    }
    return name + QLatin1String(".rec");
}

Recorder::Recorder(Modes& modes, const Settings& settings, MovieInMemory& movie, Prompter& prompter,
                   QString movieFolder, std::function<std::uint32_t()> tickCount, QObject* parent)
    : QObject(parent)
    , m_modes(modes)
    , m_settings(settings)
    , m_movie(movie)
    , m_prompter(prompter)
    , m_movieFolder(std::move(movieFolder))
    , m_tickCount(std::move(tickCount))
    , m_wallClock([] { return QDateTime::currentDateTime(); })
    , m_runner(threadPoolRunner(this)) {
    connect(&m_flushTimer, &QTimer::timeout, this, &Recorder::flushJournal);
    // A recording that ends here is saved by stop(), which lets its journal go first; one that
    // ends anywhere else (Play) is abandoned.
    connect(&m_modes, &Modes::recordingChanged, this, [this](bool recording) {
        if (!recording) {
            recordingAbandoned();
        }
    });
}

Recorder::~Recorder() {
    if (m_journal) {
        m_journal->writeOut(m_movie.MoviePackets);
    }
    // Saves still waiting for their turn: a journal stays for the next start to recover, and a
    // movie held only in memory is written on its way out, in the order of the stops.
    std::vector<std::shared_ptr<Stopped>> fromMemory;
    for (const std::shared_ptr<Stopped>& stopped : m_saves) {
        if (stopped->journal && stopped->unprotected.isEmpty()) {
            stopped->journal->finish(stopped->movie);
        } else {
            fromMemory.push_back(stopped);
        }
    }
    if (!fromMemory.empty()) {
        m_runner(
            [fromMemory] {
                for (const std::shared_ptr<Stopped>& stopped : fromMemory) {
                    writeMovieFile(stopped->path, stopped->movie, nullptr, stopped->trailer);
                }
            },
            [] {});
    }
}

void Recorder::protectWithJournal(RecordingJournalSettings settings) {
    if (settings.wallClock) {
        m_wallClock = settings.wallClock;
    }
    m_journalSettings = std::move(settings);
    m_flushTimer.setInterval(m_journalSettings.flushIntervalMs);
    m_journaling = true;
}

void Recorder::flushJournal() {
    if (!m_journal) {
        return;
    }
    m_journal->flush(m_movie.MoviePackets);
    if (m_journal->hasFailed()) {
        journalFailed(m_journal->errorString());
    }
}

void Recorder::recordingAbandoned() {
    if (const auto journal = takeJournal()) {
        journal->finish(m_movie.MoviePackets);
    }
    m_unprotected.clear();
}

void Recorder::toggleRecording() {
    if (m_modes.recording()) {
        stop();
    } else {
        start();
    }
}

void Recorder::capture(QByteArray& block) {
    if (!m_modes.capturing()) {
        return;
    }
    if (m_movie.MoviePackets.isEmpty()) {
        m_startTick = m_tickCount();
        m_startedAt = m_wallClock();
        m_recordedGame = m_game;
        // The facts say no more than the movie: a name blanked in its blocks is blanked here.
        ScrambleText(m_recordedGame.character, m_settings.ScrambleNames);
    }
    ScrambleText(block, m_settings.ScrambleNames);
    // Taken after the scrambling: the time is when the block was stored.
    const auto time = static_cast<std::int32_t>(m_tickCount() - m_startTick);
    m_movie.MoviePackets.append(time, block);
    journalPacket();
}

void Recorder::journalPacket() {
    if (!m_journaling || !m_unprotected.isEmpty()) {
        return;
    }
    const Movie& movie = m_movie.MoviePackets;
    if (!m_journal) {
        // The journal starts with the first packet, so a recording that never entered the game
        // leaves none.
        QString error;
        m_journal = MovieJournal::create(m_movieFolder, m_startedAt, m_runner, &error);
        if (!m_journal) {
            journalFailed(error);
            return;
        }
        m_flushTimer.start();
    }
    // The blocks of one turn of the event loop (often many, from one read) go out in one write,
    // or at once when many are waiting.
    if (m_journal->waitingBytes(movie) >= kWriteOutSize) {
        if (!m_journal->writeOut(movie)) {
            // The journal keeps the packets it took; the rest of the recording lives in memory.
            journalFailed(m_journal->errorString());
        }
        return;
    }
    if (!m_writeOutQueued) {
        m_writeOutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_writeOutQueued = false;
            if (m_journal && !m_journal->writeOut(m_movie.MoviePackets)) {
                journalFailed(m_journal->errorString());
            }
        });
    }
}

void Recorder::enteringGame(MovieFacts game) {
    m_game = std::move(game);
}

bool Recorder::addMarker() {
    if (!m_modes.recording()) {
        return false;
    }
    const auto time =
        m_movie.MoviePackets.isEmpty() ? 0 : static_cast<std::int32_t>(m_tickCount() - m_startTick);
    m_markers.push_back(
        {time, QByteArrayLiteral("Mark ") + QByteArray::number(m_markers.size() + 1)});
    return true;
}

MovieFacts Recorder::recordingFacts() const {
    MovieFacts facts = m_recordedGame;
    const Movie& movie = m_movie.MoviePackets;
    facts.startedAtUtcMs = m_startedAt.toMSecsSinceEpoch();
    facts.duration = movie.lastTime();
    facts.packetCount = movie.packetCount();
    facts.markers = m_markers;
    facts.writtenBy = QByteArray(kVersionText);
    return facts;
}

void Recorder::journalFailed(const QString& reason) {
    if (!m_unprotected.isEmpty()) {
        return;
    }
    m_unprotected = reason;
    if (m_journalSettings.log) {
        m_journalSettings.log->append(
            QStringLiteral("The recording goes on in memory only, unprotected against a crash: "
                           "%1.")
                .arg(reason)
                .toLocal8Bit());
    }
}

std::shared_ptr<MovieJournal> Recorder::takeJournal() {
    m_flushTimer.stop();
    return std::exchange(m_journal, nullptr);
}

void Recorder::start() {
    // A journal left by a recording that Play ended stays on the disk for the next start.
    recordingAbandoned();
    m_movie.MoviePackets.clear();
    m_markers.clear();
    m_modes.startRecording();
}

void Recorder::stop() {
    // Taken before the modes change, so that the end of the recording does not abandon them.
    auto journal = takeJournal();
    QString unprotected = std::exchange(m_unprotected, QString());
    m_modes.stopRecording();
    if (m_movie.MoviePackets.isEmpty()) {
        return;
    }
    // The movie is taken aside now: a Record clicked while the name is asked for starts a new
    // movie and must not empty this one.
    QByteArray trailer = encodeMovieTrailer(recordingFacts());
    auto stopped = std::make_shared<Stopped>(Stopped{std::exchange(m_movie.MoviePackets, Movie()),
                                                     std::move(journal), std::move(unprotected),
                                                     QString(), std::move(trailer)});
    if (!m_movieFileName.isEmpty()) {
        save(std::move(stopped));
        return;
    }
    ++m_openQuestions;
    QPointer<Recorder> self(this);
    m_prompter.askText(QStringLiteral("Save as"), QStringLiteral("Save file as"),
                       [self, stopped](const QString& answer) {
                           if (!self) {
                               return;
                           }
                           --self->m_openQuestions;
                           self->showMovieFileName(answer);
                           self->save(stopped);
                       });
}

QString Recorder::keptText(const Stopped& stopped) {
    if (!stopped.unprotected.isEmpty()) {
        return QStringLiteral(" The recording was not protected against a crash either (%1): "
                              "it is only in memory until the next recording.")
            .arg(stopped.unprotected);
    }
    if (stopped.journal) {
        return QStringLiteral(" The recording is kept in \"%1\" and becomes a movie at Kinorell's "
                              "next start.")
            .arg(QFileInfo(stopped.journal->filePath()).fileName());
    }
    return {};
}

void Recorder::save(std::shared_ptr<Stopped> stopped) {
    if (m_movieFileName.isEmpty()) {
        keepUnsaved(*stopped);
        return;
    }
    if (!isPlainMovieName(m_movieFileName)) {
        // The name becomes a path in the movie folder and nothing else.
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: \"%1\" is not a plain file "
                                          "name. Type a name without \"/\", \"\\\" or \"..\".")
                                   .arg(m_movieFileName) +
                               keptText(*stopped),
                           Prompter::Icon::Error);
        keepUnsaved(*stopped);
        return;
    }
    showMovieFileName(completedMovieName(m_movieFileName));
    stopped->path = QDir(m_movieFolder).filePath(m_movieFileName);
    m_saves.push_back(std::move(stopped));
    startNextSave();
}

void Recorder::startNextSave() {
    if (m_saving || m_saves.empty()) {
        return;
    }
    m_saving = true;
    std::shared_ptr<Stopped> stopped = std::move(m_saves.front());
    m_saves.pop_front();
    // A journal that cannot take the last packets is as good as none: the movie in memory is
    // saved instead.
    if (stopped->journal && stopped->unprotected.isEmpty() &&
        !stopped->journal->writeOut(stopped->movie)) {
        stopped->unprotected = stopped->journal->errorString();
    }
    // The journal holds every packet: it becomes the movie, and nothing is written again.
    if (stopped->journal && stopped->unprotected.isEmpty()) {
        stopped->journal->finishAs(
            stopped->movie, stopped->path,
            [this, stopped](const QString& error) { saved(stopped, error); }, stopped->trailer);
        return;
    }
    auto error = std::make_shared<QString>();
    m_runner(
        [stopped, error] {
            writeMovieFile(stopped->path, stopped->movie, error.get(), stopped->trailer);
        },
        [this, stopped, error] { saved(stopped, *error); });
}

void Recorder::saved(const std::shared_ptr<Stopped>& stopped, const QString& error) {
    m_saving = false;
    if (!error.isEmpty()) {
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: %1.").arg(error) +
                               keptText(*stopped),
                           Prompter::Icon::Error);
        keepUnsaved(*stopped);
    } else {
        if (stopped->journal && !stopped->unprotected.isEmpty()) {
            stopped->journal->discard();
        }
        if (!stopped->unprotected.isEmpty()) {
            m_prompter.message(QStringLiteral("Kinorell"),
                               QStringLiteral("The movie was saved as \"%1\", but the recording "
                                              "was not protected against a crash while it ran: "
                                              "%2.")
                                   .arg(QFileInfo(stopped->path).fileName(), stopped->unprotected),
                               Prompter::Icon::Warning);
        }
        // A long movie's memory takes a while to give back: not on the event loop.
        m_runner([stopped] { stopped->movie.clear(); }, [] {});
        Q_EMIT movieSaved(stopped->path);
    }
    startNextSave();
}

void Recorder::keepUnsaved(Stopped& stopped) {
    // Only a saved movie's journal is removed: the next start turns this one into a movie.
    if (stopped.journal) {
        stopped.journal->finish(stopped.movie);
    }
    if (!m_modes.recording() && m_movie.MoviePackets.isEmpty()) {
        m_movie.MoviePackets = std::move(stopped.movie);
    }
}

void Recorder::showMovieFileName(const QString& name) {
    if (name == m_movieFileName) {
        return;
    }
    m_movieFileName = name;
    Q_EMIT movieFileNameChanged(name);
}

} // namespace kinorell
