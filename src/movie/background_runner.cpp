#include "movie/background_runner.h"

#include <utility>

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {

BackgroundRunner threadPoolRunner(QObject* context) {
    return [context](std::function<void()> job, std::function<void()> done) {
        QFuture<void> future = QtConcurrent::run(std::move(job));
        if (!done) {
            return;
        }
        // The watcher is the context's child: should the context go before the job ends, the
        // watcher goes with it and `done` is dropped, while the job still runs to its end. (A
        // continuation bound with QFuture::then would find its context gone on the worker thread,
        // which Qt asserts against.)
        auto* watcher = new QFutureWatcher<void>(context);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, context,
                         [watcher, done = std::move(done)] {
                             watcher->deleteLater();
                             done();
                         });
        watcher->setFuture(future);
    };
}

} // namespace kinorell
