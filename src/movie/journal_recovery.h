#pragma once

// What the next start makes of the journals (see movie_journal.h) that a crash, a kill, a power
// cut or a failed save left in the movie folder: movies named "Recovered <time>.rec".

#include <cstdint>

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QIODevice;

namespace kinorell {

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

/// "Recovered 2026-12-16 21-04-33.rec" for the journal "Recording 2026-12-16 21-04-33.rec.part" or
/// "Recording 2026-12-16 21-04-33 (2).rec.part"; empty for a name that is not a journal's.
[[nodiscard]] QString recoveredMovieName(const QString& journalFileName);

/// What recoverJournals() did, for the log and the user.
struct JournalRecovery {
    /// The names of the movies made, in the order of the journals' names.
    QStringList movies;
    /// One line per journal that was removed or could not be recovered, and one line for the
    /// movies made.
    QStringList logLines;
};

/// Turns every journal in `folder` left by an earlier run into a movie "Recovered <its time>.rec",
/// never over an existing name (a dangling link included), holding every whole packet before the
/// end or the first damage, and then its facts as far as the journal tells them (when it was
/// recorded, its length and its packets); a journal without a whole packet is removed. A journal
/// that a running program still holds is left alone, and so is a name that is a link or not a
/// regular file of one link: recovery never writes through a link, and a journal it cannot turn
/// into a movie is left as it was. Blocking file work: run it away from the event loop.
[[nodiscard]] JournalRecovery recoverJournals(const QString& folder);

} // namespace kinorell
