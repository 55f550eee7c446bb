#pragma once

// What the relay and playback benchmarks share: Kinorell's engine on the main thread as in the
// program, the simulated peers on a thread of their own (so that they do not take the engine's
// turns), and percentiles.

#include "bench_support.h"
#include "engine/engine.h"
#include "sim/client.h"
#include "sim/in_memory_client.h"
#include "sim/messages.h"
#include "support/core/answering_prompter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace kinorell::bench {

/// The benchmarks never save or fail on purpose: a question gets "bench", and a message goes to
/// stderr as well, where it tells why a run went wrong.
inline test::AnsweringPrompter benchPrompter() {
    test::AnsweringPrompter prompter(QStringLiteral("bench"));
    prompter.echo = true;
    return prompter;
}

/// The engine with ephemeral ports, on the calling (main) thread. `journalFlushIntervalMs` as in
/// EngineConfig (0: recordings in memory only).
struct EngineUnderTest {
    explicit EngineUnderTest(const QString& movieFolder, std::uint16_t loginPort = 1,
                             int journalFlushIntervalMs = EngineConfig().journalFlushIntervalMs) {
        state.settings.LoginServers[0] = "127.0.0.1";
        EngineConfig config;
        config.movieFolder = movieFolder;
        config.listenPort = 0;
        config.loginServerPorts[0] = loginPort;
        config.journalFlushIntervalMs = journalFlushIntervalMs;
        engine = std::make_unique<Engine>(state, config, prompter, locator);
        engine->setMovieFileName(QStringLiteral("bench"));
        engine->activate();
    }

    /// Runs `call` on the engine's thread and returns when it has run.
    void onEngineThread(const std::function<void(Engine&)>& call) {
        QMetaObject::invokeMethod(
            engine.get(), [this, &call] { call(*engine); }, Qt::BlockingQueuedConnection);
    }

    State state;
    test::AnsweringPrompter prompter = benchPrompter();
    sim::InMemoryClientLocator locator;
    std::unique_ptr<Engine> engine;
};

/// Runs `body` on a thread of its own while the main thread runs its event loop; returns when the
/// body is done.
inline void runBesideTheEventLoop(const std::function<void()>& body) {
    std::unique_ptr<QThread> thread(QThread::create([&body] {
        body();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }));
    thread->start();
    QCoreApplication::exec();
    thread->wait();
}

/// Serves the calling thread's events until `done` holds; false after `timeoutMs`.
inline bool serveUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QTimer wake; // the wait below returns at least this often, to look at the clock
    wake.start(50);
    QElapsedTimer clock;
    clock.start();
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// The value below which `share` (0 to 1) of the samples lie.
inline double percentile(std::vector<double> samples, double share) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(
        std::clamp(std::ceil(share * static_cast<double>(samples.size())) - 1, 0.0,
                   static_cast<double>(samples.size() - 1)));
    return samples[index];
}

/// Logs `client` in through Kinorell listening on `relayPort` and starts entering the game as the
/// one character the simulated login server lists; gives up when no character list comes.
inline void enterGameThroughKinorell(sim::SimClient& client, std::uint16_t relayPort) {
    QObject context;
    bool replied = false;
    QObject::connect(&client, &sim::SimClient::loginReplyReceived, &context,
                     [&] { replied = true; });
    client.login(QStringLiteral("127.0.0.1"), relayPort, 1, "bench");
    if (!serveUntil([&] { return replied; }) || !client.enterGame("Bench")) {
        giveUp("no character list through Kinorell");
    }
}

/// One path's figures: round trips of a small message, and messages per second in bulk.
struct PathResult {
    const char* name = "";
    double p50Us = 0;
    double p99Us = 0;
    double messagesPerSecond = 0;
};

/// What a path that echoes the client's game messages back costs: the round trips of a small
/// message in microseconds (after `warmUp` that are not measured), and the best of `runs` times, in
/// seconds, for `messages` messages of `size` bytes sent at once to come back. The best, because on
/// a busy machine the other runs mostly measure the neighbours. `waitFor(n)` serves the event loop
/// until the client holds n messages.
struct EchoFigures {
    std::vector<double> roundTripsUs;
    double bulkSeconds = 0;
};

template <typename WaitFor>
EchoFigures measureEchoes(sim::SimClient& client, const WaitFor& waitFor, int warmUp,
                          int roundTrips, int messages, int size, int runs) {
    EchoFigures figures;
    const QByteArray ping = sim::frame(QByteArray("\x1E") + QByteArray(7, 'p'));
    figures.roundTripsUs.reserve(static_cast<std::size_t>(roundTrips));
    for (int i = 0; i < warmUp + roundTrips; ++i) {
        const qsizetype before = client.received().size();
        const qint64 sentAt = client.nowNs();
        client.send(ping);
        waitFor(before + 1);
        if (i >= warmUp) {
            figures.roundTripsUs.push_back(
                static_cast<double>(client.received().last().atNs - sentAt) / 1000.0);
        }
    }
    QByteArray bulk;
    const QByteArray one = sim::frame(QByteArray("\x1E") + QByteArray(size - 3, 'b'));
    for (int i = 0; i < messages; ++i) {
        bulk += one;
    }
    for (int run = 0; run < runs; ++run) {
        const qsizetype before = client.received().size();
        const qint64 start = client.nowNs();
        client.send(bulk);
        waitFor(before + messages);
        const double taken = static_cast<double>(client.received().last().atNs - start) / 1e9;
        figures.bulkSeconds = run == 0 ? taken : std::min(figures.bulkSeconds, taken);
    }
    return figures;
}

} // namespace kinorell::bench
