// The relay's cost: small messages bounced off a game server (which echoes them) by a client, over
// a direct connection, through socat as a plain relay, and through Kinorell's engine, all in the
// same run on 127.0.0.1. Prints the latency the relays add to a round trip (p50, p99) and their
// throughput against socat's.
//
// Targets: Kinorell's p99 added latency under 0.2 ms; its throughput at least 0.9 of socat's.
//
// The engine runs on the main thread, as in the program; the client and the game server run on a
// thread of their own; socat is a process of its own.

#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/login_server.h"
#include "sim/messages.h"
#include "sim_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

using namespace kinorell;
using namespace kinorell::bench;

constexpr int kWarmUpRoundTrips = 500;
constexpr int kRoundTrips = 20000;
constexpr int kBulkMessages = 50000;
constexpr int kBulkMessageSize = 32;
constexpr int kBulkRuns = 3;

struct PathResult {
    const char* name = "";
    double p50Us = 0;
    double p99Us = 0;
    double messagesPerSecond = 0;
};

/// Sends messages to the echoing game server and measures what comes back.
class Bouncer {
public:
    explicit Bouncer(sim::SimClient& client)
        : m_client(client) {}

    /// After `enter` has started a connection that ends in the game: waits for the first game
    /// message, then measures.
    PathResult measure(const char* name, const std::function<void()>& enter) {
        enter();
        if (!serveUntil([&] { return !m_client.received().isEmpty(); })) {
            giveUp("the game never started");
        }
        QTimer wake; // keeps the waits below from sleeping through a lost message
        wake.start(100);

        const QByteArray ping = sim::frame(QByteArray("\x1E") + QByteArray(7, 'p'));
        std::vector<double> roundTripsUs;
        roundTripsUs.reserve(kRoundTrips);
        for (int i = 0; i < kWarmUpRoundTrips + kRoundTrips; ++i) {
            const qsizetype before = m_client.received().size();
            const qint64 sentAt = m_client.nowNs();
            m_client.send(ping);
            waitFor(before + 1);
            if (i >= kWarmUpRoundTrips) {
                roundTripsUs.push_back(
                    static_cast<double>(m_client.received().last().atNs - sentAt) / 1000.0);
            }
        }

        QByteArray bulk;
        const QByteArray one =
            sim::frame(QByteArray("\x1E") + QByteArray(kBulkMessageSize - 3, 'b'));
        for (int i = 0; i < kBulkMessages; ++i) {
            bulk += one;
        }
        // The best of a few runs: on a busy machine the others mostly measure the neighbours.
        double seconds = 0;
        for (int run = 0; run < kBulkRuns; ++run) {
            const qsizetype before = m_client.received().size();
            const qint64 start = m_client.nowNs();
            m_client.send(bulk);
            waitFor(before + kBulkMessages);
            const double taken = static_cast<double>(m_client.received().last().atNs - start) / 1e9;
            seconds = run == 0 ? taken : std::min(seconds, taken);
        }

        m_client.disconnectFromHost();
        serveUntil([&] { return !m_client.isConnected(); });
        return {name, percentile(roundTripsUs, 0.50), percentile(roundTripsUs, 0.99),
                kBulkMessages / seconds};
    }

private:
    void waitFor(qsizetype count) {
        if (!serveUntil([&] { return m_client.received().size() >= count; }, 120000)) {
            giveUp("echoes went missing");
        }
    }

    sim::SimClient& m_client;
};

std::uint16_t freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    sim::SimLoginServer login;
    if (!folder.isValid() || !login.listen()) {
        giveUp("no temporary folder or no port for the login server");
    }
    EngineUnderTest kinorell(folder.path(), login.port());
    const std::uint16_t relayPort = kinorell.engine->listeningPort();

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
        Bouncer bouncer(client);
        results.push_back(bouncer.measure("direct", [&] {
            client.enterGame(QStringLiteral("127.0.0.1"), game.port(), "Bench");
        }));

        const std::uint16_t socatPort = freePort();
        QProcess socat;
        socat.start(QStringLiteral("socat"),
                    {QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(socatPort),
                     QStringLiteral("TCP4:127.0.0.1:%1").arg(game.port())});
        if (!socat.waitForStarted(5000)) {
            giveUp("socat does not start (scripts/install-deps.sh installs it)");
        }
        // socat listens a moment after it starts: knock until it answers.
        bool listening = false;
        for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, socatPort);
            listening = probe.waitForConnected(200);
            if (!listening) {
                QThread::msleep(20);
            }
        }
        if (!listening) {
            giveUp("socat does not listen");
        }
        results.push_back(bouncer.measure(
            "socat", [&] { client.enterGame(QStringLiteral("127.0.0.1"), socatPort, "Bench"); }));
        socat.kill();
        socat.waitForFinished(5000);

        results.push_back(bouncer.measure("kinorell", [&] {
            QObject context;
            bool replied = false;
            QObject::connect(&client, &sim::SimClient::loginReplyReceived, &context,
                             [&] { replied = true; });
            client.login(QStringLiteral("127.0.0.1"), relayPort, 1, "bench");
            if (!serveUntil([&] { return replied; }) || !client.enterGame("Bench")) {
                giveUp("no character list through Kinorell");
            }
        }));
    });

    const PathResult& direct = results[0];
    const PathResult& socat = results[1];
    const PathResult& relay = results[2];
    std::printf("Round trips of %d small messages, then %d messages of %d bytes in bulk (best of "
                "%d):\n\n",
                kRoundTrips, kBulkMessages, kBulkMessageSize, kBulkRuns);
    std::printf("%-10s %10s %10s %14s %14s %16s\n", "path", "p50 us", "p99 us", "p50 added us",
                "p99 added us", "messages/s");
    for (const PathResult& r : results) {
        std::printf("%-10s %10.1f %10.1f %14.1f %14.1f %16.0f\n", r.name, r.p50Us, r.p99Us,
                    r.p50Us - direct.p50Us, r.p99Us - direct.p99Us, r.messagesPerSecond);
    }
    const double addedP99Ms = (relay.p99Us - direct.p99Us) / 1000.0;
    const double throughputRatio = relay.messagesPerSecond / socat.messagesPerSecond;
    std::printf("\nKinorell p99 added latency: %.3f ms (target < 0.2 ms; socat adds %.3f ms)\n",
                addedP99Ms, (socat.p99Us - direct.p99Us) / 1000.0);
    std::printf("Kinorell p50 added latency: %.3f ms (socat adds %.3f ms)\n",
                (relay.p50Us - direct.p50Us) / 1000.0, (socat.p50Us - direct.p50Us) / 1000.0);
    std::printf("Kinorell throughput / socat: %.2f (target >= 0.9); / direct: %.2f\n",
                throughputRatio, relay.messagesPerSecond / direct.messagesPerSecond);
    return 0;
}
