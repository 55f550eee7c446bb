#pragma once

// The one-shot timers of the relay's sides, behind an interface so that tests can run them on a
// clock of their own instead of waiting for the wall clock.

#include <functional>
#include <memory>

namespace kinorell {

class RelayTimer {
public:
    virtual ~RelayTimer() = default;
    /// (Re)starts the timer: it runs out `ms` milliseconds from now, once.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

/// Makes a timer that calls `timeout` when it runs out.
using RelayTimerFactory = std::function<std::unique_ptr<RelayTimer>(std::function<void()> timeout)>;

/// Timers on the event loop's clock (QTimer).
[[nodiscard]] RelayTimerFactory eventLoopTimers();

} // namespace kinorell
