#pragma once

// Runners of background work for tests: at once, or when the test says.

#include "movie/background_runner.h"

#include <deque>
#include <functional>
#include <utility>

namespace kinorell::test {

/// Runs the job and then its completion inside the call, as if the worker were instant.
inline BackgroundRunner immediateRunner() {
    return [](std::function<void()> job, std::function<void()> done) {
        job();
        done();
    };
}

/// Holds background work until the test runs it, so that what the event loop does meanwhile, and
/// the files between a job and its completion, can be looked at.
struct ManualRunner {
    struct Pending {
        std::function<void()> job;
        std::function<void()> done;
    };
    std::deque<Pending> pending;

    BackgroundRunner runner() {
        return [this](std::function<void()> job, std::function<void()> done) {
            pending.push_back({std::move(job), std::move(done)});
        };
    }
    void runJob() { pending.front().job(); }
    void complete() {
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.done();
    }
    void runAll() {
        while (!pending.empty()) {
            runJob();
            complete();
        }
    }
};

} // namespace kinorell::test
