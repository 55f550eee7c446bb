#pragma once

// The journal of a recording: a movie file beside the movies that grows packet by packet while the
// recording runs, so that a crash, a kill or a power cut loses at most the last second of play.
// Its layout is the movie file's: the header first (version, marker, packet count), then one record
// per packet (length, time, bytes). Records reach the system in one write for all the packets of an
// event loop's turn; at least once a second a flush pushes them to the disk on a worker thread and
// then writes the count of the packets now safe into the header, so the file on the disk always
// reads as a movie of every flushed packet (with perhaps some trailing bytes, which readers
// ignore).

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;
class QObject;

namespace kinorell {

namespace platform {
class JournalFile;
}

/// Runs `job` away from the event loop, then `done` on the event loop. `done` must not be run when
/// what it belongs to has gone (the runner's context).
using BackgroundRunner = std::function<void(std::function<void()> job, std::function<void()> done)>;

/// Runs jobs on Qt's global thread pool and their `done` on the event loop of `context`'s thread,
/// unless `context` has been destroyed by then.
[[nodiscard]] BackgroundRunner threadPoolRunner(QObject* context);

/// "Recording 2026-12-16 21-04-33.rec.part": the journal of a recording that started at
/// `startedAt`.
[[nodiscard]] QString journalFileName(const QDateTime& startedAt);

/// Whether `fileName` is a journal's name, as journalFileName() makes them (a " (2)" before the
/// extension included).
[[nodiscard]] bool isJournalFileName(const QString& fileName);

/// "Recovered 2026-12-16 21-04-33.rec" for the journal "Recording 2026-12-16 21-04-33.rec.part" or
/// "Recording 2026-12-16 21-04-33 (2).rec.part".
[[nodiscard]] QString recoveredMovieName(const QString& journalFileName);

/// `fileName` if nothing of that name is in `folder`, otherwise the first free one of "stem
/// (2).ext", "stem (3).ext", ..., where `extension` (such as ".rec") is the part that the number
/// goes before.
[[nodiscard]] QString freeFileName(const QString& folder, const QString& fileName,
                                   const QString& extension);

class MovieJournal {
public:
    /// Starts a journal in `folder` for a recording that started at `startedAt`: creates the file
    /// (never over an existing one) and writes the header. Syncs run through `runner`. Returns
    /// nothing, with the reason in `error`, when the file cannot be created or written.
    static std::unique_ptr<MovieJournal> create(const QString& folder, const QDateTime& startedAt,
                                                BackgroundRunner runner, QString* error);

    ~MovieJournal();
    MovieJournal(const MovieJournal&) = delete;
    MovieJournal& operator=(const MovieJournal&) = delete;

    [[nodiscard]] const QString& filePath() const;

    /// Appends one packet's record. It waits in memory for writeOut(), unless enough are waiting
    /// to be worth a write of their own. False once the journal has failed.
    bool append(std::int32_t time, QByteArrayView data);

    /// Hands the records appended since the last write to the system, in one write: called at the
    /// end of the event loop's turn in which they came, so that a kill of the program loses
    /// nothing that it had received. When the write fails the journal has failed: it takes no
    /// more packets, and errorString() says why.
    bool writeOut();

    /// Writes out, then pushes the packets written so far to the disk and then counts them in the
    /// header, unless a flush is running already or there is nothing new; a flush asked for
    /// meanwhile follows the running one.
    void flush();

    /// Flushes what is left and lets the file go; the file stays for the next start to recover.
    /// The journal object may be destroyed at once: the last flush finishes without it.
    void finish();

    /// Closes the file and deletes it: the recording is safe elsewhere.
    void discard();

    /// Packets handed to the system.
    [[nodiscard]] std::int32_t writtenPackets() const;
    /// Packets on the disk and counted in the header.
    [[nodiscard]] std::int32_t flushedPackets() const;
    [[nodiscard]] bool isFlushing() const;
    [[nodiscard]] bool hasFailed() const;
    [[nodiscard]] const QString& errorString() const;

private:
    struct Shared;
    explicit MovieJournal(std::shared_ptr<Shared> shared);
    static void startFlush(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};

/// What a journal holds up to its first damage.
struct JournalScan {
    /// Whole packets before the end or the first damage.
    std::int32_t packets = 0;
    /// The byte just past the last of them: where a movie of them ends.
    qint64 end = 0;
    /// The time of the last of them.
    std::int32_t lastTime = 0;
    /// What ends the readable part, when it is not the clean end of the file.
    QString damage;
};

/// Reads the journal of `size` bytes in `in` as far as it holds whole packets: a bad header, a
/// record cut short, an empty record or a time that goes back ends it. The header's count is not
/// trusted: records written after the last flush are taken too.
[[nodiscard]] JournalScan scanJournal(QIODevice& in, qint64 size);

/// What recoverJournals() did, for the log and the user.
struct JournalRecovery {
    /// The names of the movies made, in the order of the journals' names.
    QStringList movies;
    /// One line per journal that was removed or could not be recovered, and one line for the
    /// movies made.
    QStringList logLines;
};

/// Turns every journal in `folder` left by an earlier run into a movie "Recovered <its time>.rec",
/// never over an existing file, holding every whole packet before the end or the first damage; a
/// journal without a whole packet is removed. A journal that a running program still holds is left
/// alone. Blocking file work: run it away from the event loop.
[[nodiscard]] JournalRecovery recoverJournals(const QString& folder);

} // namespace kinorell
