#pragma once

// A look at a movie file without loading it: one pass over its records' headers, skipping their
// data, and the facts a library shows of it. For folders of movies that are listed rather than
// played; nothing here keeps more than a chunk of the file in memory.

#include "movie/movie_facts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

class QIODevice;

namespace kinorell {

/// What one pass over a movie file's records found.
struct MovieScan {
    /// The records walked, and the time of the last one (0 without records).
    std::int32_t packetCount = 0;
    std::int32_t lastTime = 0;
    /// Where the last record walked ends: past the counted records when the pass got through.
    qint64 recordsEnd = 0;
    /// Why the pass stopped before the header's count of records; empty when it got through.
    QString error;
};

/// Sees each record's time and the length of its data, in order.
using MovieRecordVisitor = std::function<void(std::int32_t time, std::int32_t length)>;

/// Walks the records of the movie of `size` bytes in `file` (a device that can seek), reading their
/// headers and seeking past their data. The header's count only bounds the walk: every length is
/// checked against the bytes left, and a record that runs past the end stops it with a reason.
/// Setting `cancel` (from any thread) stops it too.
[[nodiscard]] MovieScan scanMovie(QIODevice& file, qint64 size,
                                  const MovieRecordVisitor& visit = {},
                                  const std::atomic<bool>* cancel = nullptr);

/// What a list of movies shows of one.
struct MovieSummary {
    /// The file's size in bytes.
    qint64 size = 0;
    /// Why the file cannot be played (not a movie, cut short, unreadable); empty when it can, as
    /// far as a look at its records tells.
    QString error;
    /// The facts of its trailer, when it has a sound one.
    std::optional<MovieFacts> facts;
    /// Why a trailer-like end of the file was ignored; empty otherwise.
    QString trailerNote;
    /// The time of the last packet and the number of packets: from the trailer when there is one,
    /// else from a scan of the records.
    std::int32_t duration = 0;
    std::int32_t packetCount = 0;
};

/// Summarises the movie file at `path`: its header and trailer, and only when it has no trailer a
/// scan of its records. Only a regular file is opened (see platform/regular_file.h).
[[nodiscard]] MovieSummary summarizeMovieFile(const QString& path,
                                              const std::atomic<bool>* cancel = nullptr);

/// The bytes of server data a movie holds per interval of its time, for a timeline.
struct ServerDataTimeline {
    /// The time the intervals cover: from 0 to the latest packet's time.
    std::int32_t length = 0;
    /// Milliseconds per interval; bytes[i] is the data of packets in [i * intervalMs,
    /// (i + 1) * intervalMs).
    std::int32_t intervalMs = 1;
    std::vector<qint64> bytes;
    /// Why the file could not be read to its end; the intervals then hold what was read.
    QString error;
};

/// Reads the records of the movie at `path` into `intervals` intervals (at least 1). Times before 0
/// count in the first interval.
[[nodiscard]] ServerDataTimeline serverDataTimeline(const QString& path, int intervals,
                                                    const std::atomic<bool>* cancel = nullptr);

} // namespace kinorell
