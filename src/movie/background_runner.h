#pragma once

#include <functional>

class QObject;

namespace kinorell {

/// Runs `job` away from the event loop, then `done` on the event loop. `done` must not be run when
/// what it belongs to has gone (the runner's context).
using BackgroundRunner = std::function<void(std::function<void()> job, std::function<void()> done)>;

/// Runs jobs on Qt's global thread pool and their `done` on the event loop of `context`'s thread,
/// unless `context` has been destroyed by then.
[[nodiscard]] BackgroundRunner threadPoolRunner(QObject* context);

} // namespace kinorell
