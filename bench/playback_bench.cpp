// Playback against the movie's own timeline, over 127.0.0.1 with a client reading on a thread of
// its own, Kinorell's engine on the main thread as in the program.
//
// 1. A synthetic 60-second movie (gaps of 5 to 300 ms) played at speeds 1, 2 and 20: the effective
//    speed (recorded length / real length) against the requested one, and each packet's lateness
//    against the recorded timeline divided by the speed (p50, p99, max). Targets: effective speed
//    within 0.5% of the requested one; p99 lateness under 5 ms.
// 2. A synthetic one-hour movie (36,000 packets): the time from Go to the client holding 50% of it,
//    against the time the same bytes take over a plain connection. Target: under 2 s.
// 3. The same movie: going back from 90% to 10% (the movie replayed from packet 1 up to 10%)
//    against the forward seek of the same distance, 10% to 90%. Target: both under 2 s.

#include "movie/movie_file.h"
#include "sim/client.h"
#include "sim/messages.h"
#include "sim_bench_support.h"

#include <cstdio>
#include <random>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

using namespace kinorell;
using namespace kinorell::bench;

Movie syntheticMovie(int packets, int minGapMs, int maxGapMs, std::int32_t untilMs, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> gap(minGapMs, maxGapMs);
    std::uniform_int_distribution<int> size(10, 300);
    Movie movie;
    std::int32_t time = 0;
    for (int i = 0; (packets > 0 && i < packets) || (untilMs > 0 && time <= untilMs); ++i) {
        QByteArray body(size(random), 'm');
        body[0] = '\xAA';
        body[1] = static_cast<char>(i & 0xFF);
        body[2] = static_cast<char>((i >> 8) & 0xFF);
        movie.append(time, sim::frame(body));
        time += gap(random);
    }
    return movie;
}

struct PlayResult {
    int speed = 0;
    double effectiveSpeed = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

/// Logs in for the movie list and asks for `movie`; returns when the client has `count` messages.
void playInto(sim::SimClient& client, std::uint16_t port, const QByteArray& movie) {
    bool replied = false;
    QObject context;
    QObject::connect(&client, &sim::SimClient::loginReplyReceived, &context,
                     [&] { replied = true; });
    client.login(QStringLiteral("127.0.0.1"), port, 0, "");
    if (!serveUntil([&] { return replied; })) {
        giveUp("no movie list");
    }
    client.enterGame(QStringLiteral("127.0.0.1"), port, movie);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        giveUp("no temporary folder");
    }
    const Movie minute = syntheticMovie(0, 5, 300, 60000, 1);
    const Movie hour = syntheticMovie(36000, 5, 195, 0, 2);
    if (!writeMovieFile(QDir(folder.path()).filePath(QStringLiteral("minute.rec")), minute) ||
        !writeMovieFile(QDir(folder.path()).filePath(QStringLiteral("hour.rec")), hour)) {
        giveUp("cannot write the movies");
    }
    const int half = hour.packetCount() / 2;

    // The baseline of the seek: the first half of the hour's bytes, sent at once over a plain
    // connection from the main thread.
    QByteArray firstHalf;
    for (int i = 1; i <= half; ++i) {
        firstHalf += hour.packet(i).strData;
    }
    QTcpServer plain;
    plain.listen(QHostAddress::LocalHost);
    QObject::connect(&plain, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = plain.nextPendingConnection();
        socket->write(firstHalf);
    });

    EngineUnderTest kinorell(folder.path());
    std::vector<PlayResult> results;
    double seekSeconds = 0;
    double plainSeconds = 0;
    double forwardSeconds = 0;
    double backSeconds = 0;

    runBesideTheEventLoop([&] {
        const auto startPlayback = [&](int speed) {
            std::uint16_t port = 0;
            kinorell.onEngineThread([&](Engine& engine) {
                if (!engine.state().modes.playbackMode()) {
                    engine.activate();
                    engine.togglePlayback();
                }
                engine.setSpeed(speed);
                port = engine.listeningPort();
            });
            return port;
        };

        for (const int speed : {1, 2, 20}) {
            std::printf("playing the %d s movie at speed %d...\n", minute.lastTime() / 1000, speed);
            std::fflush(stdout);
            sim::SimClient client;
            playInto(client, startPlayback(speed), "minute.rec");
            const int count = minute.packetCount();
            if (!serveUntil([&] { return client.received().size() >= count; }, 200000)) {
                giveUp("the movie did not arrive whole");
            }
            // Packet 2 leaves with packet 1; from there the timeline runs at the speed.
            const qint64 startNs = client.received()[1].atNs;
            const std::int32_t startMs = minute.lngTime(2);
            std::vector<double> lateness;
            for (int i = 2; i <= count; ++i) {
                const double due =
                    static_cast<double>(startNs) + (minute.lngTime(i) - startMs) * 1e6 / speed;
                lateness.push_back((static_cast<double>(client.received()[i - 1].atNs) - due) /
                                   1e6);
            }
            const double realMs =
                static_cast<double>(client.received().last().atNs - startNs) / 1e6;
            results.push_back({speed, (minute.lastTime() - startMs) / realMs,
                               percentile(lateness, 0.5), percentile(lateness, 0.99),
                               *std::max_element(lateness.begin(), lateness.end())});
            serveUntil([&] { return !client.isConnected(); }, 10000);
        }

        std::printf("seeking to 50%% of the %d-packet movie...\n", hour.packetCount());
        std::fflush(stdout);
        sim::SimClient client;
        playInto(client, startPlayback(1), "hour.rec");
        serveUntil([&] { return !client.received().isEmpty(); });
        QElapsedTimer seek;
        seek.start();
        kinorell.onEngineThread([](Engine& engine) {
            engine.setSeekTarget(QStringLiteral("50"));
            engine.goOrStopSeek();
        });
        if (!serveUntil([&] { return client.received().size() >= half; }, 120000)) {
            giveUp("the seek did not reach 50%");
        }
        seekSeconds = static_cast<double>(seek.nsecsElapsed()) / 1e9;

        // Go to `percent` once the seek before it has ended; returns the seconds until the client
        // has `packets` more packets.
        const auto timedSeek = [&](int percent, qsizetype packets) {
            bool seeking = true;
            while (seeking) {
                kinorell.onEngineThread([&](Engine& engine) { seeking = engine.isSeeking(); });
                serveUntil([] { return false; }, 10);
            }
            const qsizetype before = client.received().size();
            QElapsedTimer clock;
            clock.start();
            kinorell.onEngineThread([percent](Engine& engine) {
                engine.setSeekTarget(QString::number(percent));
                engine.goOrStopSeek();
            });
            if (!serveUntil([&] { return client.received().size() - before >= packets; }, 120000)) {
                giveUp("a seek did not reach its target");
            }
            return static_cast<double>(clock.nsecsElapsed()) / 1e9;
        };
        const int tenth = hour.packetCount() / 10;
        std::printf("going to 10%%, then 90%%, then back to 10%%...\n");
        std::fflush(stdout);
        timedSeek(10, tenth - 1); // back from 50%: packets 1 to 10% again
        forwardSeconds = timedSeek(90, 8 * tenth);
        backSeconds = timedSeek(10, tenth - 1);
        kinorell.onEngineThread([](Engine& engine) { engine.togglePlayback(); });

        sim::SimClient reader;
        QElapsedTimer raw;
        raw.start();
        reader.enterGame(QStringLiteral("127.0.0.1"), plain.serverPort(), "raw");
        if (!serveUntil([&] { return reader.received().size() >= half; })) {
            giveUp("the plain connection lost bytes");
        }
        plainSeconds = static_cast<double>(raw.nsecsElapsed()) / 1e9;
    });

    std::printf("\n%d-packet movie of %.1f s, lateness against the recorded timeline / speed:\n\n",
                minute.packetCount(), minute.lastTime() / 1000.0);
    std::printf("%6s %16s %12s %14s %14s %14s\n", "speed", "effective speed", "ratio",
                "p50 late ms", "p99 late ms", "max late ms");
    for (const PlayResult& r : results) {
        std::printf("%6d %16.3f %12.4f %14.2f %14.2f %14.2f\n", r.speed, r.effectiveSpeed,
                    r.effectiveSpeed / r.speed, r.p50Ms, r.p99Ms, r.maxMs);
    }
    std::printf("(targets: ratio within 1 +/- 0.005, p99 lateness < 5 ms)\n\n");
    std::printf("Seek to 50%% of %d packets: %.3f s (target < 2 s); the same bytes over a plain "
                "connection: %.3f s; ratio %.1f\n",
                hour.packetCount(), seekSeconds, plainSeconds, seekSeconds / plainSeconds);
    std::printf("Forward from 10%% to 90%%: %.3f s (%d packets); back from 90%% to 10%% (replayed "
                "from packet 1): %.3f s (%d packets); back / forward %.2f (target: both < 2 s)\n",
                forwardSeconds, 8 * hour.packetCount() / 10, backSeconds,
                hour.packetCount() / 10 - 1, backSeconds / forwardSeconds);
    return 0;
}
