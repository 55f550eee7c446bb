#include "movie/journal_recovery.h"

#include "core/version.h"
#include "movie/free_file_name.h"
#include "movie/movie_facts.h"
#include "movie/movie_journal.h"
#include "movie/movie_record_stream.h"
#include "movie/movie_records.h"
#include "platform/journal_file.h"

#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

namespace kinorell {

namespace {

using movie_records::kCountOffset;
using movie_records::kHeaderSize;
using movie_records::kRecordHeaderSize;
using movie_records::RecordFault;
using platform::JournalFile;

const QString kMovieExtension = QStringLiteral(".rec");
/// The start of the recording in a journal's name, on the local clock.
const QString kNameTimeFormat = QStringLiteral("yyyy-MM-dd hh-mm-ss");

/// The time in a journal's name ("Recording <time>.rec.part", see journalFileName()).
QDateTime nameTime(const QString& journalFileName) {
    const QString time = recoveredMovieName(journalFileName)
                             .mid(QStringLiteral("Recovered ").size(), kNameTimeFormat.size());
    return QDateTime::fromString(time, kNameTimeFormat);
}

/// What a journal tells of its movie: when it started (its name was taken at the first packet),
/// its length and its packets.
QByteArray recoveredTrailer(const QString& journalFileName, const JournalScan& scan) {
    MovieFacts facts;
    if (const QDateTime startedAt = nameTime(journalFileName); startedAt.isValid()) {
        facts.startedAtUtcMs = startedAt.toMSecsSinceEpoch();
    }
    facts.duration = scan.lastTime;
    facts.packetCount = scan.packets;
    facts.writtenBy = QByteArray(kVersionText);
    return encodeMovieTrailer(facts);
}

/// Reads a journal through the handle that holds its lock, never again through its name.
class JournalReader final : public QIODevice {
public:
    explicit JournalReader(JournalFile& file)
        : m_file(file) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_file.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        QString reason;
        const qint64 got = m_file.readAt(pos(), data, maxSize, &reason);
        if (got < 0) {
            setErrorString(reason);
        }
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    JournalFile& m_file;
};

QString cannotRecover(const QString& name, const QString& reason) {
    return QStringLiteral("Cannot recover the interrupted recording \"%1\": %2.").arg(name, reason);
}

/// Gives the journal at `path` a free name "Recovered <time>.rec" of `folder`, never replacing
/// anything; the name it took, or nothing.
QString renameToMovie(JournalFile& file, const QString& folder, const QString& name,
                      QString* reason) {
    const QDir dir(folder);
    // Should a file of the chosen name appear meanwhile, the next free name is taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = freeFileName(folder, recoveredMovieName(name), kMovieExtension);
        if (file.rename(dir.filePath(name), dir.filePath(candidate), JournalFile::Replace::No,
                        reason)) {
            return candidate;
        }
        if (!isNameTaken(dir.filePath(candidate))) {
            return {};
        }
    }
    return {};
}

} // namespace

JournalScan scanJournal(QIODevice& in, qint64 size) {
    JournalScan scan;
    if (size < kHeaderSize) {
        scan.damage = QStringLiteral("it ends inside its header");
        return scan;
    }
    MovieRecordStream stream(in, size, MovieRecordStream::Count::ToTheEnd);
    if (!stream.readHeader()) {
        scan.damage = stream.readFailed() ? QStringLiteral("it ends inside its header")
                                          : QStringLiteral("its header is not a movie's");
        return scan;
    }
    scan.end = kHeaderSize;
    // The last record reached: it is whole once its data has been gone over.
    std::int32_t packet = 0;
    qint64 packetEnd = kHeaderSize;
    std::int32_t packetTime = 0;
    // The count in the header lags behind the records written since the last flush, so the
    // records are read as far as they are whole and in order, whatever it says.
    for (;;) {
        const MovieRecordStream::Step step = stream.next();
        if (packet > scan.packets && stream.end() >= packetEnd) {
            scan.packets = packet;
            scan.end = packetEnd;
            scan.lastTime = packetTime;
        }
        if (step == MovieRecordStream::Step::End) {
            return scan;
        }
        const std::int32_t next = scan.packets + 1;
        if (step == MovieRecordStream::Step::Fault) {
            if (stream.readFailed()) {
                scan.damage = QStringLiteral("packet %1 cannot be read").arg(next);
            } else if (stream.fault() == RecordFault::NegativeLength) {
                scan.damage = QStringLiteral("packet %1 says it has %2 bytes")
                                  .arg(next)
                                  .arg(stream.record().length);
            } else {
                scan.damage = QStringLiteral("packet %1 is cut short").arg(next);
            }
            return scan;
        }
        const movie_records::RecordHeader& record = stream.record();
        // A recorded packet is never empty: zeros where records should be are what a power cut
        // leaves of data that never reached the disk.
        if (record.length == 0) {
            scan.damage = QStringLiteral("packet %1 says it has 0 bytes").arg(next);
            return scan;
        }
        if (record.time < scan.lastTime) {
            scan.damage = QStringLiteral("the time of packet %1 goes back").arg(next);
            return scan;
        }
        packet = next;
        packetEnd = stream.recordStart() + kRecordHeaderSize + record.length;
        packetTime = record.time;
    }
}

QString recoveredMovieName(const QString& journalFileName) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Recording (\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)(?: \(\d+\))?\.rec\.part$)"));
    const QRegularExpressionMatch match = pattern.match(journalFileName);
    if (!match.hasMatch()) {
        return {};
    }
    return QStringLiteral("Recovered ") + match.captured(1) + kMovieExtension;
}

JournalRecovery recoverJournals(const QString& folder) {
    JournalRecovery result;
    const QDir dir(folder);
    QStringList made;
    const QStringList names = dir.entryList({QStringLiteral("Recording *.rec.part")},
                                            QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isJournalFileName(name)) {
            continue;
        }
        const QString path = dir.filePath(name);
        bool lockedElsewhere = false;
        QString reason;
        // The lock is held to the end, so that two programs starting together never both take
        // the same journal; a journal still locked belongs to a recording that is running. Only a
        // regular file of one link is opened, never through a link: what a journal's name leads
        // to elsewhere is never written.
        const std::unique_ptr<JournalFile> handle =
            JournalFile::openExisting(path, &lockedElsewhere, &reason);
        if (!handle) {
            if (!lockedElsewhere) {
                result.logLines << cannotRecover(name, reason);
            }
            continue;
        }
        const qint64 size = handle->size();
        JournalReader reader(*handle);
        const JournalScan scan = scanJournal(reader, size);
        if (scan.packets == 0) {
            if (handle->isAt(path) && QFile::remove(path)) {
                result.logLines << QStringLiteral("Removed \"%1\", left by an interrupted "
                                                  "recording: it holds no whole packet.")
                                       .arg(name);
            }
            continue;
        }
        // The count is set before the rename, so that the file is a whole movie the moment it
        // has a movie's name; should no name be had, the journal gets its own count back.
        char count[4];
        char oldCount[4];
        movie_records::putInt32(count, scan.packets);
        if (handle->readAt(kCountOffset, oldCount, 4, &reason) != 4 ||
            !handle->writeAt(kCountOffset, count, 4, &reason) || !handle->sync(&reason)) {
            result.logLines << cannotRecover(name, reason);
            continue;
        }
        const QString movie = renameToMovie(*handle, folder, name, &reason);
        if (movie.isEmpty()) {
            QString ignored;
            if (handle->writeAt(kCountOffset, oldCount, 4, &ignored)) {
                handle->sync(&ignored);
            }
            result.logLines << cannotRecover(name, QStringLiteral("it cannot be renamed"));
            continue;
        }
        // What follows the last whole packet makes way for the movie's facts; a movie's readers
        // ignore both, so a failure here leaves a sound movie (whose trailer, if any, is ignored
        // with a note).
        if (scan.end == size || handle->truncate(scan.end, &reason)) {
            const QByteArray trailer = recoveredTrailer(name, scan);
            if (handle->writeAt(scan.end, trailer.constData(), trailer.size(), &reason)) {
                handle->sync(&reason);
            }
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
