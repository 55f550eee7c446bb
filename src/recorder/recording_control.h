#pragma once

#include "core/settings.h"
#include "movie/background_runner.h"
#include "movie/movie_facts.h"
#include "movie/movie_in_memory.h"
#include "movie/movie_journal.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kinorell {

class Log;
class Modes;
class Prompter;

/// How a recording is kept safe on the disk while it runs: a journal beside the movies.
struct RecordingJournalSettings {
    /// Where a journal that cannot be written says why.
    Log* log = nullptr;
    /// The local time a journal is named after, and a movie's start in its facts; the system's
    /// clock when not set.
    std::function<QDateTime()> wallClock;
    /// How often the journal is pushed to the disk while packets come.
    int flushIntervalMs = 1000;
};

/// The Record / Stop Recording control: arms capture, stores the game server's blocks while the
/// relay captures, and saves the movie under the name of the file-name box when the user stops.
/// Saving never waits on the disk on the event loop: a journaled recording's journal becomes the
/// movie by a rename, and any other movie is written from memory, both on a worker thread, one
/// save after the other. A saved movie carries its facts (movie_facts.h) after its last record.
class Recorder : public QObject {
    Q_OBJECT

public:
    /// The recorder switches recording on and off through `modes`, blanks the names of `settings`
    /// and records into `movie`. `tickCount` is the millisecond tick count.
    Recorder(Modes& modes, const Settings& settings, MovieInMemory& movie, Prompter& prompter,
             QString movieFolder, std::function<std::uint32_t()> tickCount,
             QObject* parent = nullptr);
    /// What the running recording's journal has not written yet goes to the system.
    ~Recorder() override;

    /// Runs the disk work that may wait (syncs, saves) away from the event loop; Qt's thread pool
    /// unless set.
    void setBackgroundRunner(BackgroundRunner runner) { m_runner = std::move(runner); }

    /// "Record" / "Stop Recording".
    void toggleRecording();

    /// The file-name box ("Save file as:"): the movie is saved under this name. The recorder
    /// completes it (".rec") and puts the name asked for at Stop Recording into it.
    [[nodiscard]] const QString& movieFileName() const { return m_movieFileName; }
    /// The user edited the box.
    void setMovieFileName(const QString& name) { m_movieFileName = name; }

    /// Journal every recording from now on (see movie_journal.h): from its first packet until
    /// its movie is saved.
    void protectWithJournal(RecordingJournalSettings settings);

    /// The flush timer's work: push the running recording's journal to the disk.
    void flushJournal();

    /// The journal of the running recording, if it has one.
    [[nodiscard]] const MovieJournal* journal() const { return m_journal.get(); }

    /// A "Save as" question is open.
    [[nodiscard]] bool isAskingForName() const { return m_openQuestions > 0; }

    /// The game that the next captured blocks come from: the client build and version, the login
    /// server, the world and the character (as the client sent it: the recorder blanks it as it
    /// blanks the blocks). Told at every entry into a game, recording or not.
    void enteringGame(MovieFacts game);

    /// Adds a marker at the current time of the recording with a default label (e.g. "Mark 1");
    /// false when not recording. A marker set before the first packet is at the start.
    bool addMarker();

    /// Stores a server block in the movie while capturing, blanking the listed names in the block
    /// itself, so the client receives the same bytes the movie holds.
    void capture(QByteArray& block);

Q_SIGNALS:
    /// The recorder changed the file-name box (the name asked for, or ".rec" appended).
    void movieFileNameChanged(const QString& name);
    void movieSaved(const QString& path);

private:
    /// A stopped recording on its way to the disk.
    struct Stopped {
        Movie movie;
        std::shared_ptr<MovieJournal> journal;
        /// Why the recording was not protected by its journal; empty when it was.
        QString unprotected;
        /// Where it goes, once the name is known.
        QString path;
        /// Its facts, to follow its last record in the saved file.
        QByteArray trailer;
    };

    void start();
    void stop();
    /// The recording ended without a save (Play was pressed): its journal stays for the next
    /// start to recover.
    void recordingAbandoned();
    /// Checks the name of the file-name box and queues the save.
    void save(std::shared_ptr<Stopped> stopped);
    /// Starts the next queued save unless one runs: saves to one name land in the order of their
    /// Stop.
    void startNextSave();
    /// The save of `stopped` ended, with `error` unless it succeeded.
    void saved(const std::shared_ptr<Stopped>& stopped, const QString& error);
    /// What the box of a failed save adds about where the recording is kept.
    [[nodiscard]] static QString keptText(const Stopped& stopped);
    /// A movie that could not be saved stays in memory until the next recording (or load)
    /// replaces it, and its journal on the disk until the next start recovers it.
    void keepUnsaved(Stopped& stopped);
    /// Puts `name` into the file-name box and says so.
    void showMovieFileName(const QString& name);
    void journalPacket();
    /// The facts of the movie being recorded, as they stand.
    [[nodiscard]] MovieFacts recordingFacts() const;
    void journalFailed(const QString& reason);
    /// Lets the running recording's journal go, to be finished or discarded by the caller.
    std::shared_ptr<MovieJournal> takeJournal();

    Modes& m_modes;
    const Settings& m_settings;
    MovieInMemory& m_movie;
    Prompter& m_prompter;
    QString m_movieFolder;
    QString m_movieFileName;
    std::function<std::uint32_t()> m_tickCount;
    /// The tick count at the first packet of the movie being recorded.
    std::uint32_t m_startTick = 0;
    /// When the movie being recorded started, on the wall clock.
    QDateTime m_startedAt;
    std::function<QDateTime()> m_wallClock;
    /// The game entered last, and the game the movie being recorded comes from.
    MovieFacts m_game;
    MovieFacts m_recordedGame;
    std::vector<MovieMarker> m_markers;
    BackgroundRunner m_runner;
    int m_openQuestions = 0;
    bool m_journaling = false;
    RecordingJournalSettings m_journalSettings;
    std::shared_ptr<MovieJournal> m_journal;
    QString m_unprotected;
    QTimer m_flushTimer;
    bool m_writeOutQueued = false;
    std::deque<std::shared_ptr<Stopped>> m_saves;
    bool m_saving = false;
};

/// Whether `name` may be used as a movie's file name: a plain name in the movie folder, with no
/// separator, no "..", no NUL character and not empty.
[[nodiscard]] bool isPlainMovieName(const QString& name);

/// The name a movie is saved under: `name` with ".rec" appended unless it already ends in ".rec",
/// in any case.
[[nodiscard]] QString completedMovieName(const QString& name);

} // namespace kinorell
