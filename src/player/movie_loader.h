#pragma once

#include "movie/movie.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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
};

/// Runs `job` away from the event loop and hands its result to `done` on the event loop's thread.
using MovieLoadRunner =
    std::function<void(std::function<MovieLoad()> job, std::function<void(MovieLoad)> done)>;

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
    void setRunner(MovieLoadRunner runner);

    /// Starts reading `fileName` of the movie folder.
    void start(const QByteArray& fileName);
    /// Drops the load under way: its result never comes, and the reading stops early. False when
    /// there was none.
    bool cancel();
    [[nodiscard]] bool isLoading() const { return m_loading; }

    /// Reads `fileName` of the movie folder here and now. Only a plain file name (see
    /// isPlainFileName) that is a regular file is read.
    [[nodiscard]] MovieLoad loadNow(const QByteArray& fileName) const;

private:
    void finish(std::uint64_t generation, const QByteArray& fileName, MovieLoad load);

    QString m_movieFolder;
    std::function<void(const QByteArray&, MovieLoad)> m_finished;
    MovieLoadRunner m_run;
    QTimer m_slowTimer;
    bool m_loading = false;
    /// Tells a result from the load under way apart from one of a load dropped before it.
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace kinorell
