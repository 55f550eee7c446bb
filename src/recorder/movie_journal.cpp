#include "recorder/movie_journal.h"

#include "movie/movie.h"
#include "movie/movie_layout.h"
#include "platform/journal_file.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QIODevice>
#include <QObject>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {

namespace {

using movie_layout::int32At;
using movie_layout::kCountOffset;
using movie_layout::kHeaderSize;
using movie_layout::kMarker;
using movie_layout::putInt32;
constexpr qint64 kRecordHeaderSize = Movie::kRecordHeaderSize;
// Records waiting for the end of the event loop's turn are written at once beyond this size.
constexpr qsizetype kWriteOutSize = qsizetype{64} * 1024;

const QString kJournalExtension = QStringLiteral(".rec.part");
const QString kMovieExtension = QStringLiteral(".rec");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh-mm-ss");

// "Recording <time>.rec.part" or "Recording <time> (n).rec.part"; the time is captured.
const QRegularExpression& journalNamePattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Recording (\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)(?: \(\d+\))?\.rec\.part$)"));
    return pattern;
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

BackgroundRunner threadPoolRunner(QObject* context) {
    return [context](std::function<void()> job, std::function<void()> done) {
        // The continuation is queued to `context` and dropped with it.
        (void)QtConcurrent::run(std::move(job)).then(context, std::move(done));
    };
}

QString journalFileName(const QDateTime& startedAt) {
    return QStringLiteral("Recording ") + startedAt.toString(kTimeFormat) + kJournalExtension;
}

bool isJournalFileName(const QString& fileName) {
    return journalNamePattern().match(fileName).hasMatch();
}

QString recoveredMovieName(const QString& journalFileName) {
    const QRegularExpressionMatch match = journalNamePattern().match(journalFileName);
    if (!match.hasMatch()) {
        return {};
    }
    return QStringLiteral("Recovered ") + match.captured(1) + kMovieExtension;
}

QString freeFileName(const QString& folder, const QString& fileName, const QString& extension) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName))) {
        return fileName;
    }
    const QString stem =
        fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    const QString tail = fileName.endsWith(extension) ? extension : QString();
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(tail);
        if (!QFileInfo::exists(dir.filePath(candidate))) {
            return candidate;
        }
    }
}

// Everything a journal's flushes need, kept alive by a running flush after the journal object
// itself has gone (a finished journal flushes its last packets without it).
struct MovieJournal::Shared {
    BackgroundRunner runner;
    QString path;
    /// Shared with a running flush; released when the journal is finished or discarded.
    std::shared_ptr<platform::JournalFile> file;
    /// Records appended but not yet written, and how many.
    QByteArray waiting;
    std::int32_t waitingPackets = 0;
    /// Packets written to the system, and packets on the disk and counted in the header.
    std::int32_t appended = 0;
    std::int32_t flushed = 0;
    bool flushing = false;
    bool flushAgain = false;
    bool finishing = false;
    bool appendFailed = false;
    bool syncFailed = false;
    QString error;
};

MovieJournal::MovieJournal(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)) {}

MovieJournal::~MovieJournal() {
    if (!m_shared->finishing) {
        writeOut();
        // What was appended is with the system already; the next start recovers it.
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
        if (QFileInfo::exists(shared->path)) {
            continue;
        }
        setError(error, QStringLiteral("cannot create %1: %2").arg(shared->path, reason));
        return nullptr;
    }
    if (!shared->file) {
        setError(error, QStringLiteral("cannot create a journal in %1").arg(folder));
        return nullptr;
    }
    char header[kHeaderSize] = {static_cast<char>(kMovieFormatVersion), kMarker};
    putInt32(header + kCountOffset, 0);
    QString reason;
    if (!shared->file->append(header, kHeaderSize, &reason)) {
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

bool MovieJournal::append(std::int32_t time, QByteArrayView data) {
    Shared& s = *m_shared;
    if (!s.file || s.appendFailed || s.syncFailed) {
        return false;
    }
    const qsizetype at = s.waiting.size();
    s.waiting.resize(at + kRecordHeaderSize + data.size());
    putInt32(s.waiting.data() + at, static_cast<std::int32_t>(data.size()));
    putInt32(s.waiting.data() + at + 4, time);
    std::copy(data.begin(), data.end(), s.waiting.begin() + at + kRecordHeaderSize);
    ++s.waitingPackets;
    return s.waiting.size() < kWriteOutSize || writeOut();
}

bool MovieJournal::writeOut() {
    Shared& s = *m_shared;
    if (s.waitingPackets == 0) {
        return !s.appendFailed && !s.syncFailed;
    }
    if (!s.file || s.appendFailed || s.syncFailed) {
        return false;
    }
    // A write cut short by a crash leaves whole records and then one cut short at the end, which
    // the next start drops.
    QString reason;
    if (!s.file->append(s.waiting.constData(), s.waiting.size(), &reason)) {
        s.appendFailed = true;
        s.error = QStringLiteral("cannot write %1: %2").arg(s.path, reason);
        return false;
    }
    s.appended += s.waitingPackets;
    s.waitingPackets = 0;
    s.waiting.clear(); // keeps the capacity
    return true;
}

void MovieJournal::flush() {
    writeOut();
    startFlush(m_shared);
}

void MovieJournal::startFlush(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    if (s.flushing) {
        s.flushAgain = true;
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
            if (done.flushAgain || done.finishing) {
                startFlush(shared);
            }
        });
}

void MovieJournal::finish() {
    writeOut();
    m_shared->finishing = true;
    startFlush(m_shared);
}

void MovieJournal::discard() {
    m_shared->finishing = false;
    m_shared->waiting.clear();
    m_shared->waitingPackets = 0;
    m_shared->file.reset();
    QFile::remove(m_shared->path);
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

JournalScan scanJournal(QIODevice& in, qint64 size) {
    JournalScan scan;
    char header[kHeaderSize];
    if (size < kHeaderSize || in.read(header, kHeaderSize) != kHeaderSize) {
        scan.damage = QStringLiteral("it ends inside its header");
        return scan;
    }
    if (static_cast<unsigned char>(header[0]) != kMovieFormatVersion || header[1] != kMarker) {
        scan.damage = QStringLiteral("its header is not a movie's");
        return scan;
    }
    qint64 at = kHeaderSize;
    scan.end = at;
    // The count in the header lags behind the records written since the last flush, so the
    // records are read as far as they are whole and in order, whatever it says.
    for (std::int32_t next = 1;; ++next) {
        const qint64 left = size - at;
        if (left == 0) {
            return scan;
        }
        char record[kRecordHeaderSize];
        if (left < kRecordHeaderSize || in.read(record, kRecordHeaderSize) != kRecordHeaderSize) {
            scan.damage = QStringLiteral("packet %1 is cut short").arg(next);
            return scan;
        }
        const std::int32_t length = int32At(record);
        const std::int32_t time = int32At(record + 4);
        // A recorded packet is never empty: zeros where records should be are what a power cut
        // leaves of data that never reached the disk.
        if (length <= 0) {
            scan.damage = QStringLiteral("packet %1 says it has %2 bytes").arg(next).arg(length);
            return scan;
        }
        if (length > left - kRecordHeaderSize) {
            scan.damage = QStringLiteral("packet %1 is cut short").arg(next);
            return scan;
        }
        if (time < scan.lastTime) {
            scan.damage = QStringLiteral("the time of packet %1 goes back").arg(next);
            return scan;
        }
        if (in.skip(length) != length) {
            scan.damage = QStringLiteral("packet %1 cannot be read").arg(next);
            return scan;
        }
        at += kRecordHeaderSize + length;
        scan.packets = next;
        scan.end = at;
        scan.lastTime = time;
    }
}

JournalRecovery recoverJournals(const QString& folder) {
    JournalRecovery result;
    const QDir dir(folder);
    QStringList made;
    const QStringList names =
        dir.entryList({QStringLiteral("Recording *") + kJournalExtension}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (!isJournalFileName(name)) {
            continue;
        }
        const QString path = dir.filePath(name);
        bool lockedElsewhere = false;
        QString reason;
        // The lock is held to the end, so that two programs starting together never both take
        // the same journal; a journal still locked belongs to a recording that is running.
        std::unique_ptr<platform::JournalFile> handle =
            platform::JournalFile::openExisting(path, &lockedElsewhere, &reason);
        if (!handle) {
            if (!lockedElsewhere) {
                result.logLines << QStringLiteral("Cannot recover the interrupted recording "
                                                  "\"%1\": %2.")
                                       .arg(name, reason);
            }
            continue;
        }
        QFile reader(path);
        if (!reader.open(QIODevice::ReadOnly)) {
            result.logLines << QStringLiteral("Cannot recover the interrupted recording \"%1\": "
                                              "%2.")
                                   .arg(name, reader.errorString());
            continue;
        }
        const qint64 size = reader.size();
        const JournalScan scan = scanJournal(reader, size);
        reader.close();
        if (scan.packets == 0) {
            handle.reset();
            if (QFile::remove(path)) {
                result.logLines << QStringLiteral("Removed \"%1\", left by an interrupted "
                                                  "recording: it holds no whole packet.")
                                       .arg(name);
            }
            continue;
        }
        char count[4];
        putInt32(count, scan.packets);
        const bool fixed = handle->writeAt(kCountOffset, count, 4, &reason) &&
                           (scan.end == size || handle->truncate(scan.end, &reason)) &&
                           handle->sync(&reason);
        if (!fixed) {
            result.logLines << QStringLiteral("Cannot recover the interrupted recording \"%1\": "
                                              "%2.")
                                   .arg(name, reason);
            continue;
        }
        // The rename never replaces a file; should a file of the chosen name appear meanwhile,
        // the next free name is taken.
        QString movie;
        for (int attempt = 0; attempt < 100 && movie.isEmpty(); ++attempt) {
            const QString candidate =
                freeFileName(folder, recoveredMovieName(name), kMovieExtension);
            if (QFile::rename(path, dir.filePath(candidate))) {
                movie = candidate;
            } else if (!QFileInfo::exists(dir.filePath(candidate))) {
                break;
            }
        }
        if (movie.isEmpty()) {
            result.logLines << QStringLiteral("Cannot recover the interrupted recording \"%1\": "
                                              "it cannot be renamed.")
                                   .arg(name);
            continue;
        }
        result.movies << movie;
        QString detail = QStringLiteral("\"%1\" (%2 packets, %3 s")
                             .arg(movie)
                             .arg(scan.packets)
                             .arg(QString::number(scan.lastTime / 1000.0, 'f', 1));
        if (!scan.damage.isEmpty()) {
            detail += QStringLiteral("; the rest is damaged: %1").arg(scan.damage);
        }
        made << detail + QLatin1Char(')');
    }
    if (!made.isEmpty()) {
        result.logLines << QStringLiteral("Recovered interrupted recordings: %1.")
                               .arg(made.join(QStringLiteral(", ")));
    }
    return result;
}

} // namespace kinorell
