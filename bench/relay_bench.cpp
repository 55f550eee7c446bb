// The relay's cost: small messages bounced off a game server (which echoes them) by a client, over
// a direct connection, through socat as a plain relay, and through Kinorell's engine, all in the
// same run on 127.0.0.1. Prints the latency the relays add to a round trip (p50, p99) and their
// throughput against socat's. Then large messages in bulk, one direction at a time (client to
// server, server to client), over the same three paths.
//
// Targets: Kinorell's p99 added latency under 0.2 ms; its throughput at least 0.9 of socat's for
// small messages, and at least socat's for large ones in each direction.
//
// The engine runs on the main thread, as in the program; the client and the game server run on a
// thread of their own; socat is a process of its own.

#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/login_server.h"
#include "sim/messages.h"
#include "sim_bench_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include <QPointer>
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
constexpr int kLargeMessageSize = 8192;
constexpr qint64 kLargeMessages = 20000;
/// How much a bulk sender keeps written ahead of what has left: enough to keep the path busy.
constexpr qint64 kSendAhead = 1 << 20;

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

        const EchoFigures figures = measureEchoes(
            m_client, [this](qsizetype count) { waitFor(count); }, kWarmUpRoundTrips, kRoundTrips,
            kBulkMessages, kBulkMessageSize, kBulkRuns);

        m_client.disconnectFromHost();
        serveUntil([&] { return !m_client.isConnected(); });
        return {name, percentile(figures.roundTripsUs, 0.50),
                percentile(figures.roundTripsUs, 0.99), kBulkMessages / figures.bulkSeconds};
    }

private:
    void waitFor(qsizetype count) {
        if (!serveUntil([&] { return m_client.received().size() >= count; }, 120000)) {
            giveUp("echoes went missing");
        }
    }

    sim::SimClient& m_client;
};

/// Writes `count` copies of a message on a socket as fast as it takes them, keeping at most
/// kSendAhead bytes in its write buffer.
class Pump : public QObject {
public:
    Pump(QTcpSocket& socket, const QByteArray& message, qint64 count)
        : m_socket(socket)
        , m_message(message)
        , m_left(count) {
        connect(&m_socket, &QTcpSocket::bytesWritten, this, &Pump::fill);
        fill();
    }

private:
    void fill() {
        while (m_left > 0 && m_socket.bytesToWrite() < kSendAhead &&
               m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.write(m_message);
            --m_left;
        }
    }

    QTcpSocket& m_socket;
    QByteArray m_message;
    qint64 m_left;
};

/// Counts (and throws away) what arrives on a socket.
class Sink : public QObject {
public:
    explicit Sink(QTcpSocket& socket)
        : m_socket(socket) {
        connect(&m_socket, &QTcpSocket::readyRead, this, &Sink::drain);
    }
    void drain() {
        while (true) {
            const qint64 got = m_socket.read(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
            if (got <= 0) {
                return;
            }
            m_bytes += got;
        }
    }
    [[nodiscard]] qint64 bytes() const { return m_bytes; }

private:
    QTcpSocket& m_socket;
    std::array<char, 1 << 16> m_buffer{};
    qint64 m_bytes = 0;
};

enum class Direction { ClientToServer, ServerToClient };

/// A game server for bulk runs: it takes one connection at a time and, once the game-world login
/// has arrived, either pours large messages to the client or counts what the client pours.
class BulkServer : public QObject {
public:
    BulkServer() {
        connect(&m_server, &QTcpServer::newConnection, this, &BulkServer::onNewConnection);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] std::uint16_t port() const { return m_server.serverPort(); }

    void arm(Direction direction, qint64 bytesExpected) {
        m_direction = direction;
        m_expected = bytesExpected;
        m_loggedIn = false;
        m_received = 0;
        m_socket = nullptr;
        m_loginBytes.clear();
    }
    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }
    /// Bytes of the client's received after its game-world login.
    [[nodiscard]] qint64 received() const { return m_received; }

private:
    void onNewConnection() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onReadyRead(QTcpSocket* socket) {
        if (socket != m_socket) {
            // Whichever connection sends a whole game-world login is the run's (a relay's probe
            // may come in late); it comes first, whole message by whole message.
            QByteArray& login = m_loginBytes[socket];
            login += socket->read(2 - std::min<qsizetype>(2, login.size()));
            if (login.size() < 2) {
                return;
            }
            const auto length =
                static_cast<unsigned char>(login[0]) | (static_cast<unsigned char>(login[1]) << 8);
            login += socket->read(2 + length - login.size());
            if (login.size() < 2 + length || m_loggedIn) {
                return;
            }
            m_loginBytes.clear();
            m_pump.reset();
            m_socket = socket;
            m_loggedIn = true;
            if (m_direction == Direction::ServerToClient) {
                m_pump =
                    std::make_unique<Pump>(*socket, largeMessage(), m_expected / kLargeMessageSize);
            } else {
                // Tells the client that the game is on, so it may start pouring.
                socket->write(sim::frame(QByteArray("\x1E")));
            }
        }
        while (true) {
            const qint64 got = socket->read(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
            if (got <= 0) {
                return;
            }
            m_received += got;
        }
    }

public:
    static QByteArray largeMessage() {
        return sim::frame(QByteArray("\x1E") + QByteArray(kLargeMessageSize - 3, 'L'));
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<Pump> m_pump;
    std::map<const QTcpSocket*, QByteArray> m_loginBytes;
    std::array<char, 1 << 16> m_buffer{};
    Direction m_direction = Direction::ClientToServer;
    qint64 m_expected = 0;
    bool m_loggedIn = false;
    qint64 m_received = 0;
};

/// Large messages poured one way through a path (best of kBulkRuns), in MB/s.
double measureLarge(BulkServer& server, std::uint16_t port, int clientVersion,
                    Direction direction) {
    const qint64 total = kLargeMessages * kLargeMessageSize;
    double best = 0;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < kBulkRuns; ++run) {
        server.arm(direction, total);
        QTcpSocket client;
        client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A relay listens again a moment after the previous run's client has gone: knock until it
        // answers.
        for (int attempt = 0; attempt < 200 && client.state() != QAbstractSocket::ConnectedState;
             ++attempt) {
            client.abort();
            client.connectToHost(QHostAddress::LocalHost, port);
            serveUntil([&] {
                return client.state() != QAbstractSocket::ConnectingState &&
                       client.state() != QAbstractSocket::HostLookupState;
            });
            if (client.state() != QAbstractSocket::ConnectedState) {
                QThread::msleep(10);
            }
        }
        if (client.state() != QAbstractSocket::ConnectedState) {
            giveUp("no connection for a bulk run");
        }
        client.write(sim::gameWorldLogin("Bulk", clientVersion, 1, "bulk"));
        Sink sink(client);
        if (!serveUntil([&] { return server.loggedIn() && sink.bytes() > 0; })) {
            std::fprintf(stderr, "port %u run %d: logged in %d, %lld bytes back\n", port, run,
                         server.loggedIn() ? 1 : 0, static_cast<long long>(sink.bytes()));
            giveUp("the bulk game never started");
        }
        qint64 start = clock.nsecsElapsed();
        double seconds = 0;
        if (direction == Direction::ClientToServer) {
            Pump pump(client, BulkServer::largeMessage(), kLargeMessages);
            if (!serveUntil([&] { return server.received() >= total; }, 120000)) {
                giveUp("bulk bytes went missing on the way to the server");
            }
            seconds = static_cast<double>(clock.nsecsElapsed() - start) / 1e9;
        } else {
            start = clock.nsecsElapsed();
            const qint64 first = sink.bytes();
            if (!serveUntil([&] { return sink.bytes() >= total; }, 120000)) {
                giveUp("bulk bytes went missing on the way to the client");
            }
            // The first read may have held more than one message: count from there.
            seconds = static_cast<double>(clock.nsecsElapsed() - start) / 1e9;
            seconds *= static_cast<double>(total) / static_cast<double>(total - first);
        }
        best = run == 0 ? seconds : std::min(best, seconds);
        client.disconnectFromHost();
        serveUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; });
    }
    return static_cast<double>(total) / best / 1e6;
}

struct LargeResult {
    const char* name = "";
    double clientToServerMBs = 0;
    double serverToClientMBs = 0;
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
    std::vector<LargeResult> largeResults;
    runBesideTheEventLoop([&] {
        sim::GameScript script;
        script.messageCount = 0;
        script.echo = true;
        sim::SimGameServer game(script);
        BulkServer bulk;
        if (!game.listen() || !bulk.listen()) {
            giveUp("no port for the game server");
        }
        QMetaObject::invokeMethod(
            &login,
            [&] {
                login.setCharacters({{"Bench", "Simera", {127, 0, 0, 1}, game.port()},
                                     {"Bulk", "Simera", {127, 0, 0, 1}, bulk.port()}});
            },
            Qt::BlockingQueuedConnection);

        sim::SimClient client;
        Bouncer bouncer(client);
        results.push_back(bouncer.measure("direct", [&] {
            client.enterGame(QStringLiteral("127.0.0.1"), game.port(), "Bench");
        }));
        const auto large = [&](const char* name, std::uint16_t port) {
            largeResults.push_back(
                {name, measureLarge(bulk, port, client.clientVersion(), Direction::ClientToServer),
                 measureLarge(bulk, port, client.clientVersion(), Direction::ServerToClient)});
        };
        large("direct", bulk.port());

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
        // socat reaches the bulk server through a second listener of its own.
        const std::uint16_t socatBulkPort = freePort();
        QProcess socatBulk;
        socatBulk.start(
            QStringLiteral("socat"),
            {QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(socatBulkPort),
             QStringLiteral("TCP4:127.0.0.1:%1").arg(bulk.port())});
        if (!socatBulk.waitForStarted(5000)) {
            giveUp("socat does not start");
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, socatBulkPort);
            if (probe.waitForConnected(200)) {
                break;
            }
            QThread::msleep(20);
        }
        large("socat", socatBulkPort);
        socatBulk.kill();
        socatBulk.waitForFinished(5000);
        socat.kill();
        socat.waitForFinished(5000);

        results.push_back(
            bouncer.measure("kinorell", [&] { enterGameThroughKinorell(client, relayPort); }));
        // The character list saved by the login above also names the bulk server's world.
        large("kinorell", relayPort);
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

    std::printf("\n%lld messages of %d bytes in bulk, one direction at a time (best of %d):\n\n",
                static_cast<long long>(kLargeMessages), kLargeMessageSize, kBulkRuns);
    std::printf("%-10s %18s %18s\n", "path", "client->server MB/s", "server->client MB/s");
    for (const LargeResult& r : largeResults) {
        std::printf("%-10s %18.0f %18.0f\n", r.name, r.clientToServerMBs, r.serverToClientMBs);
    }
    const LargeResult& socatLarge = largeResults[1];
    const LargeResult& relayLarge = largeResults[2];
    std::printf("\nKinorell large messages / socat: client->server %.2f, server->client %.2f "
                "(target >= 1.0 each)\n",
                relayLarge.clientToServerMBs / socatLarge.clientToServerMBs,
                relayLarge.serverToClientMBs / socatLarge.serverToClientMBs);
    return 0;
}
