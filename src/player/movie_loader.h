#pragma once

#include "movie/movie.h"
#include "movie/movie_facts.h"
#include "player/movie_markers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kinorell {

/// What loading a movie came to: the movie, or why there is none.
struct MovieLoad {
    bool ok = false;
    Movie movie;
    QString reason;
    /// What the movie's trailer says of it; nothing for a movie without a sound trailer.
    std::optional<MovieFacts> facts;
    /// Why a trailer at the end of the file was ignored; empty when there was none or it was sound.
    QString trailerNote;
    /// The markers of the facts, each with the packet at which a run to it ends.
    std::vector<MarkerStop> markers;
};

/// Runs `job` away from the event loop, then `done` on the event loop's thread; `done` is dropped
/// when the runner's owner has gone by then.
using WorkerRunner = std::function<void(std::function<void()> job, std::function<void()> done)>;

/// Runs jobs on Qt's thread pool and their `done` on the event loop of `context`'s thread, unless
/// `context` has gone by then.
[[nodiscard]] WorkerRunner threadPoolWorker(QObject* context);

/// A load that takes longer than this is slow: the client is told to wait.
inline constexpr int kSlowLoadMs = 1000;

/// Whether a client may ask for `name`: one file directly inside the movie folder. A name with a
/// separator, "..", a NUL byte or nothing at all could make the path point elsewhere.
[[nodiscard]] bool isPlainFileName(const QByteArray& name);

/// Reads the movies that clients pick from the movie folder, one at a time, on a worker thread, so
/// that neither the windows nor the relay wait on the disk.
class MovieLoader : public QObject {
    Q_OBJECT

public:
    /// `finished` gets each load's name and result on this thread, unless cancel() came first;
    /// `slow` is called when a load is still under way after kSlowLoadMs.
    MovieLoader(QString movieFolder,
                std::function<void(const QByteArray& fileName, MovieLoad load)> finished,
                std::function<void()> slow, QObject* parent = nullptr);
    ~MovieLoader() override;

    /// Replaces the worker thread (tests run loads when they choose).
    void setRunner(WorkerRunner runner);

    /// Starts reading `fileName` of the movie folder.
    void start(const QByteArray& fileName);
    /// Drops the load under way: its result never comes, and the reading stops early. False when
    /// there was none.
    bool cancel();
    [[nodiscard]] bool isLoading() const { return m_loading; }

    /// Reads `fileName` of the movie folder here and now, with its trailer. Only a plain file name
    /// (see isPlainFileName) that is a regular file is read.
    [[nodiscard]] MovieLoad loadNow(const QByteArray& fileName) const;

private:
    void finish(std::uint64_t generation, const QByteArray& fileName, MovieLoad load);

    QString m_movieFolder;
    std::function<void(const QByteArray&, MovieLoad)> m_finished;
    WorkerRunner m_run;
    QTimer m_slowTimer;
    bool m_loading = false;
    /// Tells a result from the load under way apart from one of a load dropped before it.
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace kinorell
