#include "recorder/recording_control.h"

#include "core/log.h"
#include "core/modes.h"
#include "core/prompter.h"
#include "movie/movie_file.h"
#include "recorder/name_scrambler.h"

#include <memory>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kinorell {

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
    , m_tickCount(std::move(tickCount)) {
    connect(&m_flushTimer, &QTimer::timeout, this, &Recorder::flushJournal);
    // A recording that ends here is saved by stop(), which lets its journal go first; one that
    // ends anywhere else (Play) is abandoned.
    connect(&m_modes, &Modes::recordingChanged, this, [this](bool recording) {
        if (!recording) {
            recordingAbandoned();
        }
    });
}

void Recorder::protectWithJournal(RecordingJournalSettings settings) {
    if (!settings.runner) {
        settings.runner = threadPoolRunner(this);
    }
    if (!settings.wallClock) {
        settings.wallClock = [] {
            return QDateTime::currentDateTime();
        };
    }
    m_journalSettings = std::move(settings);
    m_flushTimer.setInterval(m_journalSettings.flushIntervalMs);
    m_journaling = true;
}

void Recorder::flushJournal() {
    if (!m_journal) {
        return;
    }
    m_journal->flush();
    if (m_journal->hasFailed()) {
        journalFailed(m_journal->errorString());
    }
}

void Recorder::recordingAbandoned() {
    if (const auto journal = takeJournal()) {
        journal->finish();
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
        m_movie.StartTick = m_tickCount();
    }
    ScrambleText(block, m_settings.ScrambleNames);
    // Taken after the scrambling: the time is when the block was stored.
    const auto time = static_cast<std::int32_t>(m_tickCount() - m_movie.StartTick);
    m_movie.MoviePackets.append(time, block);
    journalPacket(time, block);
}

void Recorder::journalPacket(std::int32_t time, const QByteArray& data) {
    if (!m_journaling || !m_unprotected.isEmpty()) {
        return;
    }
    if (!m_journal) {
        // The journal starts with the first packet, so a recording that never entered the game
        // leaves none.
        QString error;
        m_journal = MovieJournal::create(m_movieFolder, m_journalSettings.wallClock(),
                                         m_journalSettings.runner, &error);
        if (!m_journal) {
            journalFailed(error);
            return;
        }
        m_flushTimer.start();
    }
    if (!m_journal->append(time, data)) {
        // The journal keeps the packets it took; the rest of the recording lives in memory only.
        journalFailed(m_journal->errorString());
        return;
    }
    // The blocks of one turn of the event loop (often many, from one read) go out in one write.
    if (!m_writeOutQueued) {
        m_writeOutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_writeOutQueued = false;
            if (m_journal && !m_journal->writeOut()) {
                journalFailed(m_journal->errorString());
            }
        });
    }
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
    m_movie.MoviePackets.clear();
    // A journal left by a recording that Play ended stays on the disk for the next start.
    recordingAbandoned();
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
    auto movie = std::make_shared<Stopped>(Stopped{std::exchange(m_movie.MoviePackets, Movie()),
                                                   std::move(journal), std::move(unprotected)});
    if (!m_movieFileName.isEmpty()) {
        save(std::move(*movie));
        return;
    }
    ++m_openQuestions;
    QPointer<Recorder> self(this);
    m_prompter.askText(QStringLiteral("Save as"), QStringLiteral("Save file as"),
                       [self, movie](const QString& answer) {
                           if (!self) {
                               return;
                           }
                           --self->m_openQuestions;
                           self->showMovieFileName(answer);
                           self->save(std::move(*movie));
                       });
}

void Recorder::save(Stopped stopped) {
    if (m_movieFileName.isEmpty()) {
        keepUnsaved(std::move(stopped));
        return;
    }
    // What becomes of the recording when this save fails.
    const auto kept = [&stopped] {
        if (!stopped.unprotected.isEmpty()) {
            return QStringLiteral(" The recording was not protected against a crash either (%1): "
                                  "it is only in memory until the next recording.")
                .arg(stopped.unprotected);
        }
        if (stopped.journal) {
            return QStringLiteral(" The recording is kept in \"%1\" and becomes a movie at "
                                  "Kinorell's next start.")
                .arg(QFileInfo(stopped.journal->filePath()).fileName());
        }
        return QString();
    };
    if (!isPlainMovieName(m_movieFileName)) {
        // The name becomes a path in the movie folder and nothing else.
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: \"%1\" is not a plain file "
                                          "name. Type a name without \"/\", \"\\\" or \"..\".")
                                   .arg(m_movieFileName) +
                               kept(),
                           Prompter::Icon::Error);
        keepUnsaved(std::move(stopped));
        return;
    }
    showMovieFileName(completedMovieName(m_movieFileName));
    const QString path = QDir(m_movieFolder).filePath(m_movieFileName);
    QString error;
    if (!writeMovieFile(path, stopped.movie, &error)) {
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: %1.").arg(error) + kept(),
                           Prompter::Icon::Error);
        keepUnsaved(std::move(stopped));
        return;
    }
    if (stopped.journal) {
        stopped.journal->discard();
    }
    if (!stopped.unprotected.isEmpty()) {
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was saved as \"%1\", but the recording was "
                                          "not protected against a crash while it ran: %2.")
                               .arg(m_movieFileName, stopped.unprotected),
                           Prompter::Icon::Warning);
    }
    Q_EMIT movieSaved(path);
}

void Recorder::keepUnsaved(Stopped stopped) {
    // Only a saved movie's journal is removed: the next start turns this one into a movie.
    if (stopped.journal) {
        stopped.journal->finish();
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
