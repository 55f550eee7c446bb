// What the recording journal costs, measured in one run against the same work without it.
//
// 1. The relay: small messages bounced off an echoing game server through Kinorell's engine, not
//    recording, recording in memory only, and recording with the journal (the echoes are what gets
//    recorded). Prints the round trip's p50 and p99 and the bulk throughput, and the journal's
//    ratios against the recording in memory.
// 2. An hour of play: a recorder captures a game of `--seconds` (default 3600) simulated seconds,
//    `--rate` packets a second, with and without the journal; the journal flushes once a simulated
//    second, with its sync on the thread pool as in the program. Prints how many flushes ran, how
//    long each held the event loop (p50, p99, max: starting the sync and taking its result), how
//    long the sync itself took on its thread, and a capture's cost against one in memory.
//
// The journal is written to --folder (default: a temporary folder beside the program, so that it
// is on a real disk rather than in memory).

#include "core/modes.h"
#include "core/settings.h"
#include "core/state.h"
#include "movie/background_runner.h"
#include "movie/movie_in_memory.h"
#include "recorder/recording_control.h"
#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/login_server.h"
#include "sim/messages.h"
#include "sim_bench_support.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>

#include <QCommandLineParser>
#include <QDir>

namespace {

using namespace kinorell;
using namespace kinorell::bench;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUpRoundTrips = 300;
constexpr int kRoundTrips = 5000;
constexpr int kBulkMessages = 30000;
constexpr int kBulkMessageSize = 32;
constexpr int kBulkRuns = 3;
constexpr int kRounds = 2;

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

/// An engine of its own for each way of recording, on the main thread as in the program.
struct RecordingEngine : EngineUnderTest {
    RecordingEngine(const QString& folder, std::uint16_t loginPort, bool record, bool journal)
        : EngineUnderTest(folder, loginPort, journal ? 1000 : 0) {
        if (record) {
            engine->toggleRecording();
        }
    }
};

PathResult bounce(const char* name, sim::SimClient& client, std::uint16_t relayPort) {
    enterGameThroughKinorell(client, relayPort);
    // Entering the game starts a new connection, and the client's list of messages with it.
    if (!serveUntil([&] { return !client.received().isEmpty(); })) {
        giveUp("the game never started");
    }
    const auto waitFor = [&client](qsizetype count) {
        if (!serveUntil([&] { return client.received().size() >= count; }, 120000)) {
            giveUp("echoes went missing");
        }
    };
    QTimer wake;
    wake.start(100);

    const EchoFigures figures = measureEchoes(client, waitFor, kWarmUpRoundTrips, kRoundTrips,
                                              kBulkMessages, kBulkMessageSize, kBulkRuns);
    client.disconnectFromHost();
    serveUntil([&] { return !client.isConnected(); });
    return {name, percentile(figures.roundTripsUs, 0.50), percentile(figures.roundTripsUs, 0.99),
            kBulkMessages / figures.bulkSeconds};
}

void measureRelay(const QString& folder) {
    sim::SimLoginServer login;
    if (!login.listen()) {
        giveUp("no port for the login server");
    }
    const QString memoryFolder = QDir(folder).filePath(QStringLiteral("memory"));
    const QString journalFolder = QDir(folder).filePath(QStringLiteral("journal"));
    const QString idleFolder = QDir(folder).filePath(QStringLiteral("idle"));
    for (const QString& path : {memoryFolder, journalFolder, idleFolder}) {
        QDir().mkpath(path);
    }
    RecordingEngine idle(idleFolder, login.port(), false, true);
    RecordingEngine memory(memoryFolder, login.port(), true, false);
    RecordingEngine journaled(journalFolder, login.port(), true, true);

    std::vector<PathResult> results;
    runBesideTheEventLoop([&] {
        sim::GameScript script;
        script.messageCount = 0;
        script.echo = true;
        sim::SimGameServer game(script);
        if (!game.listen()) {
            giveUp("no port for the game server");
        }
        QMetaObject::invokeMethod(
            &login,
            [&] {
                login.setCharacters({{"Bench", "Simera", {127, 0, 0, 1}, game.port()}});
            },
            Qt::BlockingQueuedConnection);
        sim::SimClient client;
        // The paths take turns, twice, and each keeps its best: on a busy machine a single
        // run mostly measures the neighbours.
        const std::array<std::pair<const char*, const RecordingEngine*>, 3> paths = {
            {{"not recording", &idle}, {"in memory", &memory}, {"journal", &journaled}}};
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const PathResult r =
                    bounce(paths[i].first, client, paths[i].second->engine->listeningPort());
                if (round == 0) {
                    results.push_back(r);
                    continue;
                }
                PathResult& best = results[i];
                best.p50Us = std::min(best.p50Us, r.p50Us);
                best.p99Us = std::min(best.p99Us, r.p99Us);
                best.messagesPerSecond = std::max(best.messagesPerSecond, r.messagesPerSecond);
            }
        }
    });

    std::printf("1. The relay: %d round trips of small messages, then %d messages of %d bytes in "
                "bulk (best of %d), recorded by each engine but the first; the best of %d "
                "rounds.\n\n",
                kRoundTrips, kBulkMessages, kBulkMessageSize, kBulkRuns * kRounds, kRounds);
    std::printf("%-14s %10s %10s %14s\n", "recording", "p50 us", "p99 us", "messages/s");
    for (const PathResult& r : results) {
        std::printf("%-14s %10.1f %10.1f %14.0f\n", r.name, r.p50Us, r.p99Us, r.messagesPerSecond);
    }
    const PathResult& inMemory = results[1];
    const PathResult& journal = results[2];
    std::printf("\njournal / in memory: round trip p50 %.2f, p99 %.2f; throughput %.2f\n",
                journal.p50Us / inMemory.p50Us, journal.p99Us / inMemory.p99Us,
                journal.messagesPerSecond / inMemory.messagesPerSecond);
    std::printf("packets recorded: %d in memory, %d with the journal\n\n",
                memory.engine->movie().MoviePackets.packetCount(),
                journaled.engine->movie().MoviePackets.packetCount());
}

void measureHour(const QString& folder, int seconds, int rate) {
    test::AnsweringPrompter prompter = benchPrompter();
    std::uint32_t now = 0;
    const auto tick = [&now] {
        return now;
    };

    const Settings settings;
    Modes memoryModes;
    MovieInMemory memoryMovie;
    Recorder memory(memoryModes, settings, memoryMovie, prompter, folder, tick);
    memory.setMovieFileName(QStringLiteral("memory"));

    // The program's runner, with the time its result takes on the event loop measured.
    std::vector<double> launchUs;
    std::vector<double> resultUs;
    std::vector<double> syncUs;
    int flushesDone = 0;
    QObject context;
    const BackgroundRunner pool = threadPoolRunner(&context);
    const BackgroundRunner measured = [&](std::function<void()> job, std::function<void()> done) {
        pool(
            [job = std::move(job), &syncUs] {
                const auto start = Clock::now();
                job();
                syncUs.push_back(microsecondsSince(start)); // one flush at a time
            },
            [done = std::move(done), &resultUs, &flushesDone] {
                const auto start = Clock::now();
                done();
                resultUs.push_back(microsecondsSince(start));
                ++flushesDone;
            });
    };
    Modes journalModes;
    MovieInMemory journalMovie;
    Recorder journaled(journalModes, settings, journalMovie, prompter, folder, tick);
    journaled.setMovieFileName(QStringLiteral("journal"));
    journaled.setBackgroundRunner(measured);
    journaled.protectWithJournal({});

    for (Recorder* recorder : {&memory, &journaled}) {
        recorder->toggleRecording();
    }
    // The game starts: both recordings capture from here on.
    memoryModes.enterGame();
    journalModes.enterGame();

    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(10, 400);
    std::vector<double> memoryCaptureUs;
    std::vector<double> journalCaptureUs;
    memoryCaptureUs.reserve(std::size_t(seconds) * std::size_t(rate));
    journalCaptureUs.reserve(std::size_t(seconds) * std::size_t(rate));
    qint64 bytes = 0;
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < rate; ++i) {
            now += std::uint32_t(1000 / rate);
            QByteArray block(size(random), char('a' + i % 26));
            QByteArray copy = block;
            bytes += block.size();
            auto start = Clock::now();
            memory.capture(block);
            memoryCaptureUs.push_back(microsecondsSince(start));
            start = Clock::now();
            journaled.capture(copy);
            journalCaptureUs.push_back(microsecondsSince(start));
        }
        // The flush timer's turn.
        const auto start = Clock::now();
        journaled.flushJournal();
        launchUs.push_back(microsecondsSince(start));
        if (!serveUntil([&] { return flushesDone == second + 1; }, 60000)) {
            giveUp("a flush did not finish");
        }
    }
    if (!journaled.journal() || journaled.journal()->hasFailed()) {
        giveUp("the journal failed");
    }

    std::vector<double> holdUs(launchUs.size());
    for (std::size_t i = 0; i < launchUs.size(); ++i) {
        holdUs[i] = launchUs[i] + resultUs[i];
    }
    std::printf("2. A recording of %d s at %d packets/s (%.1f MB), flushed once a second.\n\n",
                seconds, rate, double(bytes) / 1e6);
    const auto mean = [](const std::vector<double>& us) {
        double sum = 0;
        for (double one : us) {
            sum += one;
        }
        return us.empty() ? 0.0 : sum / double(us.size());
    };
    std::printf("%-34s %10s %10s %10s %10s\n", "", "mean us", "p50 us", "p99 us", "max us");
    const auto row = [&mean](const char* what, const std::vector<double>& us) {
        std::printf("%-34s %10.2f %10.1f %10.1f %10.1f\n", what, mean(us), percentile(us, 0.5),
                    percentile(us, 0.99), percentile(us, 1.0));
    };
    row("capture, in memory", memoryCaptureUs);
    row("capture, with the journal", journalCaptureUs);
    row("flush: event loop held", holdUs);
    row("flush: sync on its thread", syncUs);
    const double heldMs = mean(holdUs) * double(holdUs.size()) / 1000.0;
    std::printf("\nflushes: %d; the event loop held %.3f ms in all of them (%.4f%% of the %d s)\n",
                flushesDone, heldMs, heldMs / 1000.0 / seconds * 100.0, seconds);
    std::printf("capture with the journal / in memory: mean %.1f (%.2f us more a packet)\n",
                mean(journalCaptureUs) / mean(memoryCaptureUs),
                mean(journalCaptureUs) - mean(memoryCaptureUs));
    std::printf("a power cut loses at most the flush interval plus one sync: 1000 + %.1f ms at "
                "p99\n",
                percentile(syncUs, 0.99) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        kinorell::bench::folderOption("journals"),
        {QStringLiteral("seconds"), QStringLiteral("Length of the recording (default 3600)."),
         QStringLiteral("n"), QStringLiteral("3600")},
        {QStringLiteral("rate"), QStringLiteral("Packets a second (default 20)."),
         QStringLiteral("n"), QStringLiteral("20")},
        {QStringLiteral("skip-relay"), QStringLiteral("Measure only the hour of play.")},
    });
    parser.process(app);
    const int seconds = std::max(1, parser.value(QStringLiteral("seconds")).toInt());
    const int rate = std::clamp(parser.value(QStringLiteral("rate")).toInt(), 1, 1000);

    const kinorell::bench::ScratchFolder scratch(parser);
    const QString& folder = scratch.path();
    if (!parser.isSet(QStringLiteral("skip-relay"))) {
        measureRelay(folder);
    }
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("hour")));
    measureHour(QDir(folder).filePath(QStringLiteral("hour")), seconds, rate);
    return 0;
}
