#include "movie/movie_journal.h"

#include "movie/free_file_name.h"
#include "movie/movie.h"
#include "movie/movie_records.h"
#include "platform/journal_file.h"

#include <optional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kinorell {

namespace {

using movie_records::kCountOffset;
using movie_records::kHeaderSize;
using movie_records::putInt32;

const QString kJournalExtension = QStringLiteral(".rec.part");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh-mm-ss");

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

QString journalFileName(const QDateTime& startedAt) {
    return QStringLiteral("Recording ") + startedAt.toString(kTimeFormat) + kJournalExtension;
}

bool isJournalFileName(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d(?: \(\d+\))?\.rec\.part$)"));
    return pattern.match(fileName).hasMatch();
}

// Everything a journal's disk work needs, kept alive by a running flush or finish after the
// journal object itself has gone.
struct MovieJournal::Shared {
    BackgroundRunner runner;
    QString path;
    /// Shared with running disk work; released when the journal is finished or discarded.
    std::shared_ptr<platform::JournalFile> file;
    /// Bytes of the movie's records in the file, and the packets they hold.
    qint64 writtenBytes = 0;
    std::int32_t appended = 0;
    /// Packets on the disk and counted in the header.
    std::int32_t flushed = 0;
    bool flushing = false;
    bool flushAgain = false;
    /// The file is let go once the flushes are done.
    bool finishing = false;
    bool appendFailed = false;
    bool syncFailed = false;
    QString error;
    /// The movie the journal becomes, once finishAs() asked for it.
    struct Final {
        QString path;
        QByteArray trailer;
        Finished done;
    };
    std::optional<Final> final;
};

MovieJournal::MovieJournal(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)) {}

MovieJournal::~MovieJournal() {
    if (!m_shared->finishing && !m_shared->final) {
        // What was written out is with the system already; the next start recovers it.
        m_shared->file.reset();
    }
}

std::unique_ptr<MovieJournal> MovieJournal::create(const QString& folder,
                                                   const QDateTime& startedAt,
                                                   BackgroundRunner runner, QString* error) {
    auto shared = std::make_shared<Shared>();
    shared->runner = std::move(runner);
    // Another journal of the same second (a second program, or a save that failed a moment ago)
    // gets a number; creating the file fails rather than open what another program just made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = freeFileName(folder, journalFileName(startedAt), kJournalExtension);
        shared->path = QDir(folder).filePath(name);
        QString reason;
        shared->file = platform::JournalFile::createNew(shared->path, &reason);
        if (shared->file) {
            break;
        }
        if (isNameTaken(shared->path)) {
            continue;
        }
        setError(error, QStringLiteral("cannot create %1: %2").arg(shared->path, reason));
        return nullptr;
    }
    if (!shared->file) {
        setError(error, QStringLiteral("cannot create a journal in %1").arg(folder));
        return nullptr;
    }
    const QByteArray header = movie_records::header(0);
    QString reason;
    if (!shared->file->append(header.constData(), kHeaderSize, &reason)) {
        shared->file.reset();
        QFile::remove(shared->path);
        setError(error, QStringLiteral("cannot write %1: %2").arg(shared->path, reason));
        return nullptr;
    }
    return std::unique_ptr<MovieJournal>(new MovieJournal(std::move(shared)));
}

const QString& MovieJournal::filePath() const {
    return m_shared->path;
}

qint64 MovieJournal::waitingBytes(const Movie& movie) const {
    return movie.records().size() - m_shared->writtenBytes;
}

bool MovieJournal::writeOut(const Movie& movie) {
    Shared& s = *m_shared;
    if (!s.file || s.appendFailed || s.syncFailed) {
        return false;
    }
    const qint64 waiting = waitingBytes(movie);
    if (waiting == 0) {
        return true;
    }
    // A write cut short by a crash leaves whole records and then one cut short at the end, which
    // the next start drops.
    QString reason;
    if (!s.file->append(movie.records().constData() + s.writtenBytes, waiting, &reason)) {
        s.appendFailed = true;
        s.error = QStringLiteral("cannot write %1: %2").arg(s.path, reason);
        return false;
    }
    s.writtenBytes += waiting;
    s.appended = movie.packetCount();
    return true;
}

void MovieJournal::flush(const Movie& movie) {
    writeOut(movie);
    startFlush(m_shared);
}

void MovieJournal::startFlush(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    if (s.flushing) {
        s.flushAgain = true;
        return;
    }
    if (s.final) {
        startFinal(shared);
        return;
    }
    if (!s.file || s.syncFailed || s.appended == s.flushed) {
        if (s.finishing) {
            s.file.reset();
        }
        return;
    }
    struct Outcome {
        bool ok = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::int32_t count = s.appended;
    s.flushing = true;
    s.flushAgain = false;
    // The records go to the disk before the count that takes them in, so the count on the disk
    // never names a packet that is not there. The count itself reaches the disk with the next
    // flush; whoever reads the file after a crash does not rely on it.
    s.runner(
        [file = s.file, path = s.path, count, first = s.flushed == 0, outcome] {
            QString reason;
            if (!file->sync(&reason) || (first && !file->syncName(path, &reason))) {
                outcome->error = QStringLiteral("cannot save %1 to the disk: %2").arg(path, reason);
                return;
            }
            // Writes to a file that was removed still succeed, and keep nothing.
            if (!file->isAt(path)) {
                outcome->error = QStringLiteral("%1 was removed").arg(path);
                return;
            }
            char bytes[4];
            putInt32(bytes, count);
            if (!file->writeAt(kCountOffset, bytes, 4, &reason)) {
                outcome->error = QStringLiteral("cannot write %1: %2").arg(path, reason);
                return;
            }
            outcome->ok = true;
        },
        [shared, count, outcome] {
            Shared& done = *shared;
            done.flushing = false;
            if (outcome->ok) {
                done.flushed = count;
            } else if (!done.syncFailed && !done.appendFailed) {
                done.syncFailed = true;
                done.error = outcome->error;
            }
            if (done.flushAgain || done.finishing || done.final) {
                startFlush(shared);
            }
        });
}

void MovieJournal::startFinal(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    Shared::Final final = std::move(*s.final);
    s.final.reset();
    s.finishing = true;
    if (!s.file || s.appendFailed || s.syncFailed) {
        // The file keeps what it took, for the next start.
        s.file.reset();
        final.done(s.error.isEmpty() ? QStringLiteral("cannot save %1").arg(final.path) : s.error);
        return;
    }
    auto error = std::make_shared<QString>();
    const std::int32_t count = s.appended;
    s.flushing = true;
    s.runner(
        [file = s.file, journal = s.path, movie = final.path, trailer = std::move(final.trailer),
         count, error] {
            QString reason;
            char bytes[4];
            putInt32(bytes, count);
            // A journal that does not become the movie stays a journal: without the trailer.
            const std::int64_t recordsEnd = file->size();
            const auto fail = [&](const QString& text) {
                *error = QStringLiteral("cannot save %1: %2").arg(movie, text);
                QString ignored;
                if (file->size() > recordsEnd && file->truncate(recordsEnd, &ignored)) {
                    file->sync(&ignored);
                }
            };
            if (!file->writeAt(kCountOffset, bytes, 4, &reason) ||
                (!trailer.isEmpty() &&
                 !file->append(trailer.constData(), trailer.size(), &reason)) ||
                !file->sync(&reason)) {
                fail(reason);
                return;
            }
            // The rename takes the name, and only this file must become the movie.
            if (!file->isAt(journal)) {
                fail(QStringLiteral("%1 was removed").arg(journal));
                return;
            }
            if (!file->rename(journal, movie, platform::JournalFile::Replace::Yes, &reason)) {
                fail(reason);
            }
        },
        [shared, error, done = std::move(final.done)] {
            Shared& finished = *shared;
            finished.flushing = false;
            if (error->isEmpty()) {
                finished.flushed = finished.appended;
            }
            finished.file.reset();
            done(*error);
        });
}

void MovieJournal::finishAs(const Movie& movie, const QString& path, Finished done,
                            QByteArray trailer) {
    writeOut(movie);
    m_shared->final = Shared::Final{path, std::move(trailer), std::move(done)};
    startFlush(m_shared);
}

void MovieJournal::finish(const Movie& movie) {
    writeOut(movie);
    m_shared->finishing = true;
    startFlush(m_shared);
}

void MovieJournal::discard() {
    Shared& s = *m_shared;
    s.finishing = false;
    // Only the journal's own file goes, not whatever took its name meanwhile.
    const bool ours = s.file && s.file->isAt(s.path);
    s.file.reset();
    if (ours) {
        QFile::remove(s.path);
    }
}

std::int32_t MovieJournal::writtenPackets() const {
    return m_shared->appended;
}

std::int32_t MovieJournal::flushedPackets() const {
    return m_shared->flushed;
}

bool MovieJournal::isFlushing() const {
    return m_shared->flushing;
}

bool MovieJournal::hasFailed() const {
    return m_shared->appendFailed || m_shared->syncFailed;
}

const QString& MovieJournal::errorString() const {
    return m_shared->error;
}

} // namespace kinorell
