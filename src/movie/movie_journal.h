#pragma once

// The journal of a recording: the movie file of the recording while it runs, beside the movies
// under a name of its own ("Recording 2026-12-16 21-04-33.rec.part"), and the saved movie once
// the recording stops. It is a movie file from its first byte: the header, then the records of
// the packets written out so far, taken as they stand from the movie in memory (which keeps them
// in the file's layout), so that every byte is encoded once and written once.
//
// The records of one turn of the event loop reach the system in one write. At least once a second
// a flush pushes them to the disk on a worker thread and then counts them in the header, so the
// file on the disk always reads as a movie of every flushed packet (followed perhaps by records
// not counted yet, which readers ignore and recovery takes). At Stop, finishAs() counts every
// packet, syncs the file and renames it to the movie's name, all away from the event loop: Stop
// costs the same for a movie of a minute and one of ten hours.

#include "movie/background_runner.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kinorell {

class Movie;

/// "Recording 2026-12-16 21-04-33.rec.part": the journal of a recording that started at
/// `startedAt`.
[[nodiscard]] QString journalFileName(const QDateTime& startedAt);

/// Whether `fileName` is a journal's name, as journalFileName() makes them (a " (2)" before the
/// extension included).
[[nodiscard]] bool isJournalFileName(const QString& fileName);

class MovieJournal {
public:
    /// Starts a journal in `folder` for a recording that started at `startedAt`: creates the file
    /// (never over an existing one, never through a link) and writes the header. Disk work that
    /// may wait runs through `runner`. Returns nothing, with the reason in `error`, when the file
    /// cannot be created or written.
    static std::unique_ptr<MovieJournal> create(const QString& folder, const QDateTime& startedAt,
                                                BackgroundRunner runner, QString* error);

    /// The file stays where it is, for the next start to recover, unless it was finished as a
    /// movie or discarded.
    ~MovieJournal();
    MovieJournal(const MovieJournal&) = delete;
    MovieJournal& operator=(const MovieJournal&) = delete;

    [[nodiscard]] const QString& filePath() const;

    /// Hands the records of `movie` that the file does not hold yet to the system, in one write.
    /// `movie` is the movie being recorded: it only grows while the journal follows it. When the
    /// write fails the journal has failed: it takes no more packets, and errorString() says why.
    bool writeOut(const Movie& movie);
    /// The bytes of `movie` that writeOut() would write.
    [[nodiscard]] qint64 waitingBytes(const Movie& movie) const;

    /// Writes out, then pushes the packets written so far to the disk and then counts them in the
    /// header, unless a flush is running already or there is nothing new; a flush asked for
    /// meanwhile follows the running one.
    void flush(const Movie& movie);

    /// What finishAs() reports on the event loop: an empty text when the movie is saved, otherwise
    /// why it is not (the journal then stays under its own name for the next start).
    using Finished = std::function<void(const QString& error)>;

    /// Makes the journal the movie at `path`, in the journal's folder: writes out the rest of
    /// `movie`, then, after a running flush and away from the event loop, counts every packet in
    /// the header, appends `trailer` after the last record (readers ignore what follows the
    /// counted records), pushes the file to the disk and renames it to `path`. A file of that name
    /// is replaced in one step, and only then: until the movie is whole on the disk the old one
    /// stays as it was. `done` follows on the event loop, also when this object is gone by then.
    void finishAs(const Movie& movie, const QString& path, Finished done, QByteArray trailer = {});

    /// Writes out the rest of `movie`, flushes it and lets the file go: it stays for the next
    /// start to recover. This object may be destroyed at once: the last flush finishes without it.
    void finish(const Movie& movie);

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
    static void startFinal(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};

} // namespace kinorell
