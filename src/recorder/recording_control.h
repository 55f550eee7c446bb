#pragma once

#include "core/state.h"
#include "proxy/server_side.h"
#include "recorder/movie_journal.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kinorell {

class Log;
class Prompter;

/// How a recording is kept safe on the disk while it runs: a journal beside the movies.
struct RecordingJournalSettings {
    /// Where a journal that cannot be written says why.
    Log* log = nullptr;
    /// Runs the journal's syncs away from the event loop; Qt's thread pool when not set.
    BackgroundRunner runner;
    /// The local time a journal is named after; the system's clock when not set.
    std::function<QDateTime()> wallClock;
    /// How often the journal is pushed to the disk while packets come.
    int flushIntervalMs = 1000;
};

/// The Record / Stop Recording control: arms capture, stores the game server's blocks while the
/// relay captures, and saves the movie under the name of the file-name box when the user stops.
class Recorder : public QObject, public ServerBlockRecorder {
    Q_OBJECT

public:
    /// `movieFileName` is the file-name box; the recorder completes the name it saves under
    /// (".rec") and puts the name asked for into it. `tickCount` is the millisecond tick count.
    Recorder(State& state, Prompter& prompter, QString movieFolder, QString& movieFileName,
             std::function<std::uint32_t()> tickCount, QObject* parent = nullptr);

    /// "Record" / "Stop Recording".
    void toggleRecording();

    /// Journal every recording from now on (see movie_journal.h): from its first packet until
    /// its movie is saved.
    void protectWithJournal(RecordingJournalSettings settings);

    /// The flush timer's work: push the running recording's journal to the disk.
    void flushJournal();

    /// The recording ended without a save (Play was pressed): its journal stays for the next
    /// start to recover.
    void recordingAbandoned();

    /// The journal of the running recording, if it has one.
    [[nodiscard]] const MovieJournal* journal() const { return m_journal.get(); }

    /// A "Save as" question is open.
    [[nodiscard]] bool isAskingForName() const { return m_openQuestions > 0; }

    void cutVipList(QByteArray& block) override;
    void capture(QByteArray& block) override;

Q_SIGNALS:
    void recordingChanged(bool recording);
    /// Starting a recording switched play mode off.
    void playbackModeSwitchedOff();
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
    };

    void start();
    void stop();
    void save(Stopped stopped);
    /// A movie that could not be saved stays in memory until the next recording (or load)
    /// replaces it, and its journal on the disk until the next start recovers it.
    void keepUnsaved(Stopped stopped);
    void setMovieFileName(const QString& name);
    void journalPacket(std::int32_t time, const QByteArray& data);
    void journalFailed(const QString& reason);
    /// Lets the running recording's journal go, to be finished or discarded by the caller.
    std::shared_ptr<MovieJournal> takeJournal();

    State& m_state;
    Prompter& m_prompter;
    QString m_movieFolder;
    QString& m_movieFileName;
    std::function<std::uint32_t()> m_tickCount;
    int m_openQuestions = 0;
    bool m_journaling = false;
    RecordingJournalSettings m_journalSettings;
    std::shared_ptr<MovieJournal> m_journal;
    QString m_unprotected;
    QTimer m_flushTimer;
    bool m_writeOutQueued = false;
};

/// Whether `name` may be used as a movie's file name: a plain name in the movie folder, with no
/// separator, no "..", no NUL character and not empty.
[[nodiscard]] bool isPlainMovieName(const QString& name);

/// The name a movie is saved under: `name` with ".rec" appended unless it already ends in ".rec",
/// in any case.
[[nodiscard]] QString completedMovieName(const QString& name);

} // namespace kinorell
