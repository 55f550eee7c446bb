// The socket links over real loopback connections: what arrives as bytes on a TCP stream reaches
// the relay as whole messages, what the relay closes still delivers what it wrote, and a peer that
// pours more than the other side takes is held back rather than buffered.

#include "core/log.h"
#include "proxy/client_connection.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "proxy/tcp_client_link.h"
#include "proxy/tcp_server_link.h"
#include "support/hex.h"
#include "support/proxy/fake_links.h"
#include "support/proxy/hostile_peers.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

constexpr int kWaitMs = 5000;

/// What a link handed on, in order: "block <hex>", "cut off <bytes>" or "disconnected".
struct Recorder {
    std::vector<std::string> events;

    void watch(QObject* link) {
        if (auto* client = qobject_cast<ClientLink*>(link)) {
            QObject::connect(
                client, &ClientLink::blockReceived, client,
                [this](const QByteArray& b) { events.push_back("block " + toHex(b)); });
            QObject::connect(client, &ClientLink::messageCutOff, client, [this](qint64 bytes) {
                events.push_back("cut off " + std::to_string(bytes));
            });
            QObject::connect(client, &ClientLink::disconnected, client,
                             [this] { events.push_back("disconnected"); });
        } else if (auto* server = qobject_cast<ServerLink*>(link)) {
            QObject::connect(
                server, &ServerLink::blockReceived, server,
                [this](const QByteArray& b) { events.push_back("block " + toHex(b)); });
            QObject::connect(server, &ServerLink::messageCutOff, server, [this](qint64 bytes) {
                events.push_back("cut off " + std::to_string(bytes));
            });
            QObject::connect(server, &ServerLink::disconnected, server,
                             [this] { events.push_back("disconnected"); });
        }
    }
};

/// The login request of a client: how a connection asks for its way into a game.
const QByteArray kLoginRequest = hex("10 00 01 02 00 F8 02 39 30 00 00 06 00 73 65 63 72 65");

class ClientLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.watch(&link);
        QObject::connect(&link, &ClientLink::turnedAway,
                         [this](ClientLink::TurnAway why) { turnedAway.push_back(why); });
        ASSERT_TRUE(link.listen()) << link.errorString().toStdString();
        ASSERT_NE(link.listenPort(), 0);
    }

    /// A connection to the link that has sent `first` (nothing when empty).
    std::unique_ptr<QTcpSocket> connectPeer(const QByteArray& first = {}) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, link.listenPort());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return socket->state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        if (!first.isEmpty()) {
            socket->write(first);
        }
        return socket;
    }

    /// A client that has asked for its way and been given the slot; its login request is not
    /// among the events.
    std::unique_ptr<QTcpSocket> connectClient() {
        bool accepted = false;
        auto connection =
            QObject::connect(&link, &ClientLink::accepted, [&accepted] { accepted = true; });
        auto socket = connectPeer(kLoginRequest);
        EXPECT_TRUE(QTest::qWaitFor([&] { return accepted && !recorder.events.empty(); }, kWaitMs));
        QObject::disconnect(connection);
        EXPECT_EQ(recorder.events, std::vector<std::string>{"block " + toHex(kLoginRequest)});
        recorder.events.clear();
        return socket;
    }

    /// Lets the event loop run for `ms`, for what must not happen.
    static void settle(int ms = 50) { QTest::qWait(ms); }

    test::FakeTimers timers;
    TcpClientLink link{QHostAddress(QHostAddress::LocalHost), 0, timers.factory()};
    Recorder recorder;
    std::vector<ClientLink::TurnAway> turnedAway;
};

TEST_F(ClientLinkTest, AConnectionTakesTheSlotByAskingForItsWayIntoAGame) {
    EXPECT_EQ(link.state(), LinkState::Listening);
    auto peer = connectPeer();
    settle();
    EXPECT_EQ(link.state(), LinkState::Listening) << "connecting takes nothing";
    EXPECT_EQ(link.waitingCount(), 1U);

    for (const QByteArray& other : {hex("00 00"), hex("03 00 96 01 02"), hex("01 00 0A")}) {
        peer->write(other);
    }
    settle();
    EXPECT_EQ(link.state(), LinkState::Listening) << "nor does anything but a way";
    EXPECT_TRUE(recorder.events.empty());

    // A game-world login takes it, and what follows is handed on; what came before is not.
    const QByteArray gameLogin = hex("09 00 0A 02 00 F8 02 00 01 02 03");
    peer->write(gameLogin + hex("01 00 AA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 2; }, kWaitMs));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"block " + toHex(gameLogin), "block 01 00 AA"}));
    EXPECT_EQ(link.state(), LinkState::Connected);
    EXPECT_EQ(link.waitingCount(), 0U);
}

// Local processes that connect and say nothing useful, or reconnect as soon as they are let go,
// never keep the client out: it takes the slot as soon as it asks.
TEST_F(ClientLinkTest, PeersThatAskForNoWayNeverKeepTheClientOut) {
    auto idle = connectPeer();
    auto chatter = connectPeer(hex("00 00 00 00"));
    test::ReconnectingPeer reconnecting(link.listenPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.waitingCount() == 3; }, kWaitMs));

    auto client = connectClient();
    EXPECT_EQ(link.state(), LinkState::Connected);

    // At ten seconds the idle ones are let go; the reconnecting one is back at once.
    timers.advance(kWayToGameLimitMs);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reconnecting.connections() >= 2 && link.waitingCount() == 1; }, kWaitMs));
    EXPECT_EQ(idle->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(chatter->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(turnedAway, (std::vector<ClientLink::TurnAway>(3, ClientLink::TurnAway::NoWayAsked)));
    EXPECT_EQ(link.state(), LinkState::Connected) << "the client keeps the slot";

    // The client's next connection (for its game) gets through the same way.
    link.close();
    ASSERT_TRUE(link.listen());
    auto again = connectClient();
    EXPECT_EQ(link.state(), LinkState::Connected);
}

TEST_F(ClientLinkTest, AClientThatAskedWhileTheSlotWasHeld_takesItOnceTheHolderIsLetGo) {
    auto first = connectClient();
    const QByteArray otherLogin = hex("04 00 01 02 00 AA");
    auto second = connectPeer(otherLogin);
    settle();
    EXPECT_TRUE(recorder.events.empty()) << "it waits";
    timers.advance(kWayToGameLimitMs);
    settle();
    EXPECT_TRUE(turnedAway.empty()) << "it asked in time: it waits for as long as the holder holds";

    link.close();
    EXPECT_TRUE(recorder.events.empty()) << "not inside the release";
    ASSERT_TRUE(link.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, kWaitMs));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"block " + toHex(otherLogin)});
    EXPECT_EQ(link.state(), LinkState::Connected);
}

TEST_F(ClientLinkTest, TooManyWaiting_letsTheOneThatWaitedLongestGo) {
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (std::size_t i = 0; i < TcpClientLink::kMaxWaiting; ++i) {
        peers.push_back(connectPeer());
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.waitingCount() == i + 1; }, kWaitMs));
    }
    auto client = connectClient();
    EXPECT_EQ(turnedAway, std::vector<ClientLink::TurnAway>{ClientLink::TurnAway::Crowded});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return peers.front()->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(peers.back()->state(), QAbstractSocket::ConnectedState);
}

TEST_F(ClientLinkTest, ACrowdOfIdleConnections_neverPushesOutAClientThatWaitsForTheHolder) {
    auto holder = connectClient();
    auto waitingClient = connectPeer(hex("04 00 01 02 00 AA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.waitingCount() == 1; }, kWaitMs));
    settle(); // its way is read
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (std::size_t i = 0; i < 2 * TcpClientLink::kMaxWaiting; ++i) {
        crowd.push_back(connectPeer());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return link.waitingCount() == TcpClientLink::kMaxWaiting &&
                   turnedAway.size() == TcpClientLink::kMaxWaiting + 1;
        },
        kWaitMs));
    settle();
    EXPECT_EQ(waitingClient->state(), QAbstractSocket::ConnectedState);

    link.close();
    ASSERT_TRUE(link.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, kWaitMs));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"block " + toHex(hex("04 00 01 02 00 AA"))})
        << "the client that waited takes the slot";
}

TEST_F(ClientLinkTest, OnceTheHoldersGameHasStarted_othersAreRefusedUntilItIsLetGo) {
    auto waiting = connectPeer();
    auto first = connectClient();
    link.closeToOthers();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return waiting->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(turnedAway, std::vector<ClientLink::TurnAway>{ClientLink::TurnAway::GameStarted});

    QTcpSocket second;
    bool refused = false;
    QObject::connect(&second, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        refused = e == QAbstractSocket::ConnectionRefusedError;
    });
    second.connectToHost(QHostAddress::LocalHost, link.listenPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused; }, kWaitMs));
    EXPECT_EQ(link.state(), LinkState::Connected);

    link.close();
    ASSERT_TRUE(link.listen());
    auto next = connectClient();
}

// A client held back (its reading paused) that has sent more than the link reads ahead: its close
// waits behind what it sent, which nobody reads. It is noticed all the same.
TEST_F(ClientLinkTest, AHeldBackClientThatCloses_isNoticed) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Winsock tells of a close only after what came before it was read";
#endif
    auto client = connectClient();
    link.pauseReading();
    client->write(QByteArray(64 * 1024, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->bytesToWrite() == 0; }, kWaitMs));
    settle(100);
    client->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, kWaitMs));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"disconnected"});
    EXPECT_EQ(link.state(), LinkState::Listening);
}

TEST_F(ClientLinkTest, AMessageSplitOverSeveralWritesArrivesAsOneBlock) {
    auto client = connectClient();
    client->write(hex("05 00 01"));
    client->flush();
    QTest::qWait(20);
    client->write(hex("02 03"));
    client->flush();
    QTest::qWait(20);
    client->write(hex("04 05"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, kWaitMs));
    QTest::qWait(20);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"block 05 00 01 02 03 04 05"}));
}

TEST_F(ClientLinkTest, TwoMessagesInOneWriteArriveAsTwoBlocks) {
    auto client = connectClient();
    client->write(hex("01 00 AA 02 00 BB CC"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 2; }, kWaitMs));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"block 01 00 AA", "block 02 00 BB CC"}));
}

TEST_F(ClientLinkTest, AMessageCutOffByTheClientsCloseIsReportedNotHandedOn) {
    auto client = connectClient();
    client->write(hex("01 00 AA 09 00 01 02"));
    client->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 3; }, kWaitMs));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"block 01 00 AA", "cut off 4", "disconnected"}));
    EXPECT_EQ(link.state(), LinkState::Listening) << "it listened all along";
}

TEST_F(ClientLinkTest, APausedLinkHandsOnNothingUntilItIsResumed) {
    auto client = connectClient();
    link.pauseReading();
    client->write(hex("01 00 AA 01 00 BB"));
    client->flush();
    QTest::qWait(50);
    EXPECT_TRUE(recorder.events.empty());
    // Resuming hands on what already arrived, though the socket announces nothing new.
    link.resumeReading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 2; }, kWaitMs));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"block 01 00 AA", "block 01 00 BB"}));
}

TEST_F(ClientLinkTest, CloseDeliversEverythingSentBeforeIt) {
    auto client = connectClient();
    QByteArray big(1 << 20, 'x');
    link.send(big);
    link.close();
    EXPECT_EQ(link.state(), LinkState::Closed);
    QByteArray received;
    bool closed = false;
    QObject::connect(client.get(), &QTcpSocket::readyRead, [&] { received += client->readAll(); });
    QObject::connect(client.get(), &QTcpSocket::disconnected, [&] {
        received += client->readAll();
        closed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, kWaitMs));
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(recorder.events.empty()) << "a close by the relay is not reported as the client's";
}

TEST_F(ClientLinkTest, ListeningAgainUsesThePortTakenAtTheFirstListen) {
    const std::uint16_t port = link.listenPort();
    auto client = connectClient();
    link.close();
    ASSERT_TRUE(link.listen());
    EXPECT_EQ(link.listenPort(), port);
    auto again = connectClient();
    EXPECT_EQ(link.state(), LinkState::Connected);
}

TEST(ClientLinkListen, APortInUseIsReportedWithTheReason) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    TcpClientLink link(QHostAddress(QHostAddress::LocalHost), holder.serverPort());
    EXPECT_FALSE(link.listen());
    EXPECT_FALSE(link.errorString().isEmpty());
    EXPECT_EQ(link.state(), LinkState::Closed);
}

class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.watch(&link);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }

    /// Connects the link and returns the server's end of the connection.
    QTcpSocket* connectLink() {
        bool connected = false;
        auto connection =
            QObject::connect(&link, &ServerLink::connected, [&connected] { connected = true; });
        link.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return connected && server.hasPendingConnections(); }, kWaitMs));
        QObject::disconnect(connection);
        return server.nextPendingConnection();
    }

    TcpServerLink link;
    QTcpServer server;
    Recorder recorder;
};

TEST_F(ServerLinkTest, ConnectingReportsTheStateCodesUpToConnected) {
    EXPECT_EQ(link.state(), LinkState::Closed);
    link.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    const LinkState during = link.state();
    EXPECT_TRUE(during == LinkState::Connecting || during == LinkState::ResolvingHost)
        << static_cast<int>(during);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state() == LinkState::Connected; }, kWaitMs));
}

TEST_F(ServerLinkTest, ServerMessagesArriveWholeAndACutOffOneIsOnlyReported) {
    QTcpSocket* peer = connectLink();
    ASSERT_NE(peer, nullptr);
    peer->write(hex("03 00 0A 01"));
    peer->flush();
    QTest::qWait(20);
    peer->write(hex("02 01 00 AA 07 00"));
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() >= 4; }, kWaitMs));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"block 03 00 0A 01 02", "block 01 00 AA",
                                                         "cut off 2", "disconnected"}));
}

TEST_F(ServerLinkTest, ARefusedConnectionIsAnErrorWithState9AndNoClose) {
    const std::uint16_t closedPort = server.serverPort();
    server.close();
    int errors = 0;
    int number = -1;
    QString description;
    QObject::connect(&link, &ServerLink::errorOccurred, [&](int n, const QString& d) {
        ++errors;
        number = n;
        description = d;
    });
    link.connectToServer(QStringLiteral("127.0.0.1"), closedPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors > 0; }, kWaitMs));
    EXPECT_EQ(number, 10061) << "the socket layer's number for a refused connection";
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(link.state(), LinkState::Error);
    QTest::qWait(20);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(recorder.events.empty());
    link.close();
    EXPECT_EQ(link.state(), LinkState::Closed);
}

TEST_F(ServerLinkTest, SendThenCloseStillDeliversTheBlock) {
    QTcpSocket* peer = connectLink();
    ASSERT_NE(peer, nullptr);
    link.send(hex("03 00 0A 02 00"));
    link.close();
    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return peer->state() == QAbstractSocket::UnconnectedState;
        },
        kWaitMs));
    received += peer->readAll();
    EXPECT_EQ(toHex(received), "03 00 0A 02 00");
}

TEST_F(ServerLinkTest, NothingOfAnEarlierConnectionReachesTheRelayAfterAReconnect) {
    QTcpSocket* first = connectLink();
    ASSERT_NE(first, nullptr);
    QTcpSocket* second = connectLink();
    ASSERT_NE(second, nullptr);
    first->write(hex("01 00 EE"));
    first->disconnectFromHost();
    second->write(hex("01 00 AA"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"block 01 00 AA"}));
}

// --- The relay over real links: a flood is held back ---------------------------------------------

/// Serves events until `done` holds, without the pauses of QTest::qWaitFor, which would leave a
/// fast stream waiting most of the time. False after `timeoutMs`.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the wait below returns at least this often
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A recorder with a file name that never records: server data gets through and nothing is kept.
class NoRecorder final : public ServerBlockRecorder {
public:
    [[nodiscard]] bool hasMovieFileName() const override { return true; }
    void gameConnectionOpened(const GameEntry&) override {}
    void cutVipList(QByteArray&) override {}
    void capture(QByteArray&) override {}
};

class NoPlayback final : public PlaybackBranch {
public:
    [[nodiscard]] bool isPlayingMovie() const override { return false; }
    [[nodiscard]] bool isPreparing() const override { return false; }
    void answerLogin() override {}
    void startMovie(const QByteArray&) override {}
    void clientSays(const QByteArray&) override {}
    void clientLeft() override {}
};

TEST(RelayOverSockets, AClientFloodingAServerThatDoesNotReadIsHeldBackNotBuffered) {
    QTcpServer loginServer;
    ASSERT_TRUE(loginServer.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir folder;
    State state;
    state.settings.LoginServers[0] = "127.0.0.1";
    ServerSideConfig config;
    config.loginServerPorts[0] = loginServer.serverPort();
    Log log(folder.path());
    NoRecorder recorder;
    NoPlayback playback;
    TcpClientLink clientLink(QHostAddress(QHostAddress::LocalHost), 0);
    TcpServerLink serverLink;
    ClientConnection connection(clientLink, log);
    ServerSide serverSide(state.settings, state.attachment, connection, serverLink, log, recorder,
                          config);
    ClientSide clientSide(state.settings, state.modes, connection, serverSide, playback, log);
    ASSERT_TRUE(clientLink.listen());

    // The server takes the connection and, for now, reads nothing of it.
    QTcpSocket* peer = nullptr;
    QObject::connect(&loginServer, &QTcpServer::newConnection, [&] {
        peer = loginServer.nextPendingConnection();
        peer->setReadBufferSize(4096);
    });

    // What the relay holds, sampled whenever it moved bytes.
    qint64 mostHeld = 0;
    const auto sample = [&] {
        mostHeld = std::max(mostHeld, serverLink.bytesToWrite() + serverSide.queuedBytes());
    };
    QObject::connect(&clientLink, &ClientLink::blockReceived, sample);
    QObject::connect(&serverLink, &ServerLink::bytesWritten, sample);

    // A login request, then 16 MB of 8 KB messages as fast as the client can send them.
    const QByteArray login = hex("10 00 01 02 00 F8 02 39 30 00 00 06 00 73 65 63 72 65");
    QByteArray message = hex("FE 1F 1E");
    message.append(QByteArray(8192 - 3, 'f'));
    constexpr int kMessages = 2 * 1024;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, clientLink.listenPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; },
                                kWaitMs));
    client.write(login);
    for (int i = 0; i < kMessages; ++i) {
        client.write(message);
    }
    const qint64 total = login.size() + qint64{kMessages} * message.size();

    // The relay fills the server's side up to its limit and then stops reading the client.
    ASSERT_TRUE(serveUntil(
        [&] { return peer != nullptr && serverLink.bytesToWrite() > config.backlogLimit; },
        kWaitMs));
    QTest::qWait(200);
    EXPECT_LE(mostHeld, config.backlogLimit + 64 * 1024)
        << "the relay kept what the server did not take";
    EXPECT_GT(client.bytesToWrite(), 0) << "the client was held back";

    // The server reads again: everything arrives, and the relay holds nothing afterwards.
    qint64 received = peer->readAll().size();
    peer->setReadBufferSize(0);
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { received += peer->readAll().size(); });
    ASSERT_TRUE(serveUntil([&] { return received >= total; }, 60000))
        << received << " of " << total;
    EXPECT_EQ(received, total);
    EXPECT_EQ(serverLink.bytesToWrite(), 0);
    EXPECT_EQ(serverSide.queuedBytes(), 0);
    EXPECT_LE(mostHeld, config.backlogLimit + 64 * 1024);
}

} // namespace
} // namespace kinorell
