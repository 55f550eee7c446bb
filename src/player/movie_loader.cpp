#include "player/movie_loader.h"

#include "movie/movie_file.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {
namespace {

/// Loads `fileName` of `folder`; runs on a worker thread, so it touches nothing of the loader.
MovieLoad loadMovie(const QString& folder, const QByteArray& fileName,
                    const std::atomic<bool>* cancel) {
    MovieLoad load;
    if (!isPlainFileName(fileName)) {
        load.reason = QStringLiteral("the name is not a plain file name");
    } else if (!readMovieFile(QDir(folder).filePath(QFile::decodeName(fileName)), load.movie,
                              &load.reason, kMaxMovieFileSize, cancel)) {
        if (load.reason.isEmpty()) {
            load.reason = QStringLiteral("it cannot be read");
        }
    } else {
        load.ok = true;
    }
    return load;
}

/// Reads movies on Qt's thread pool; the result comes back through the event loop of `context`'s
/// thread, and not at all once `context` is gone.
MovieLoadRunner threadPoolRunner(QObject* context) {
    return [context](std::function<MovieLoad()> job, std::function<void(MovieLoad)> done) {
        auto* watcher = new QFutureWatcher<MovieLoad>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, done = std::move(done)] {
                             MovieLoad load = watcher->future().takeResult();
                             watcher->deleteLater();
                             done(std::move(load));
                         });
        watcher->setFuture(QtConcurrent::run(std::move(job)));
    };
}

} // namespace

bool isPlainFileName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !name.contains('\0');
}

MovieLoader::MovieLoader(QString movieFolder,
                         std::function<void(const QByteArray&, MovieLoad)> finished,
                         std::function<void()> slow, QObject* parent)
    : QObject(parent)
    , m_movieFolder(std::move(movieFolder))
    , m_finished(std::move(finished))
    , m_run(threadPoolRunner(this)) {
    m_slowTimer.setSingleShot(true);
    m_slowTimer.setInterval(kSlowLoadMs);
    connect(&m_slowTimer, &QTimer::timeout, this, std::move(slow));
}

MovieLoader::~MovieLoader() = default;

void MovieLoader::setRunner(MovieLoadRunner runner) {
    m_run = std::move(runner);
}

void MovieLoader::start(const QByteArray& fileName) {
    m_loading = true;
    const std::uint64_t generation = ++m_generation;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_cancelled = cancelled;
    m_slowTimer.start();
    m_run([folder = m_movieFolder, fileName,
           cancelled] { return loadMovie(folder, fileName, cancelled.get()); },
          [this, generation, fileName](MovieLoad load) {
              finish(generation, fileName, std::move(load));
          });
}

bool MovieLoader::cancel() {
    if (!m_loading) {
        return false;
    }
    m_loading = false;
    m_slowTimer.stop();
    m_cancelled->store(true, std::memory_order_relaxed);
    return true;
}

MovieLoad MovieLoader::loadNow(const QByteArray& fileName) const {
    return loadMovie(m_movieFolder, fileName, nullptr);
}

void MovieLoader::finish(std::uint64_t generation, const QByteArray& fileName, MovieLoad load) {
    if (!m_loading || generation != m_generation) {
        return; // dropped
    }
    m_loading = false;
    m_slowTimer.stop();
    m_finished(fileName, std::move(load));
}

} // namespace kinorell
