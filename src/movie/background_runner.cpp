#include "movie/background_runner.h"

#include <utility>

#include <QFuture>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {

BackgroundRunner threadPoolRunner(QObject* context) {
    return [context](std::function<void()> job, std::function<void()> done) {
        QFuture<void> future = QtConcurrent::run(std::move(job));
        if (done) {
            // The continuation is queued to `context` and dropped with it.
            (void)future.then(context, std::move(done));
        }
    };
}

} // namespace kinorell
