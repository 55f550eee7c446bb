// The engine as the windows use it: activation and its messages, the recording signals, a game
// recorded and played through fake links to show the pieces are wired together, and one login
// relayed over real loopback sockets.

#include "core/client_messages.h"
#include "core/settings_store.h"
#include "engine/engine.h"
#include "movie/movie_file.h"
#include "sim/messages.h"
#include "support/core/fake_client.h"
#include "support/core/fake_prompter.h"
#include "support/core/memory_log.h"
#include "support/hex.h"
#include "support/proxy/fake_links.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::FakeClientLink;
using test::FakePrompter;
using test::FakeServerLink;
using test::FakeTimers;
using test::hex;
using testing::FakeClient;
using testing::FakeClientLocator;

constexpr int kWaitMs = 5000;

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        config.movieFolder = dir.path();
        config.listenPort = 0;
        config.makeLogSink = [this] {
            return logLines.sink();
        };
        locator.client = FakeClient::ofBuild(2);
    }

    [[nodiscard]] QByteArray logBytes() const { return logLines.text(); }

    /// The engine's links and timers become fakes that the test drives: no socket, no wait.
    void useFakeLinks() {
        config.makeClientLink = [this](const QHostAddress&, std::uint16_t port) {
            auto link = std::make_unique<FakeClientLink>();
            link->port = port;
            fakeClient = link.get();
            return link;
        };
        config.makeServerLink = [this] {
            auto link = std::make_unique<FakeServerLink>();
            fakeServer = link.get();
            return link;
        };
        config.timers = timers.factory();
        config.tickCount = [this] {
            return now;
        };
        config.journalFlushIntervalMs = 0;
    }

    /// With fake links: the client logs in through the login server, which lists `character`.
    void logIn(const QByteArray& character) {
        fakeClient->clientConnects();
        fakeClient->clientSends(sim::loginRequest(12345, "secret"));
        fakeServer->serverAccepts();
        fakeServer->serverSends(
            sim::loginReply("Hi", {{character, "Antica", {192, 168, 1, 10}, 7172}}));
    }

    /// With fake links: Record, then the client logs in and enters the game as "Eldarion"; the game
    /// server's blocks are captured from here on.
    void recordAGame(const QString& movieFileName) {
        locator.client = FakeClient::ofBuild(4);
        engine().setMovieFileName(movieFileName);
        engine().activate();
        engine().toggleRecording();
        logIn("Eldarion");
        fakeClient->clientConnects();
        fakeClient->clientSends(sim::gameWorldLogin("Eldarion", 4));
        fakeServer->serverAccepts();
    }

    Engine& engine() {
        if (!m_engine) {
            m_engine = std::make_unique<Engine>(state, config, prompter, locator);
        }
        return *m_engine;
    }

    QTemporaryDir dir;
    test::LogLines logLines;
    State state;
    EngineConfig config;
    FakePrompter prompter;
    FakeClientLocator locator;
    FakeTimers timers;
    std::uint32_t now = 1000;
    FakeClientLink* fakeClient = nullptr;
    FakeServerLink* fakeServer = nullptr;

private:
    std::unique_ptr<Engine> m_engine;
};

TEST_F(EngineTest, Activate_redirectsTheClientAndListensOnLoopback) {
    engine().activate();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(engine().isListening());
    EXPECT_NE(engine().listeningPort(), 0);
    EXPECT_EQ(logBytes(), "Kinorell Activated.\r\nListening for connections from client...\r\n");
}

TEST_F(EngineTest, ActivateWithAClientOfNoKnownBuild_saysSoAndQuitsOnceTheBoxIsClosed) {
    locator.client = FakeClient::ofBuild(3, QByteArray(19, '\x01'));
    QSignalSpy quit(&engine(), &Engine::quitRequested);
    engine().activate();

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Wrong Tibia client, aborting."));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_FALSE(engine().isListening());

    prompter.dismiss(0);
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(EngineTest, ActivateWithFailingWrites_showsOneBoxPerEntryAndStillListens) {
    locator.client->failWritesAt = {kClientBuilds[2][1], kClientBuilds[2][3]};
    engine().activate();
    ASSERT_EQ(prompter.messages.size(), 2U);
    for (const FakePrompter::Message& m : prompter.messages) {
        EXPECT_EQ(m.title, QStringLiteral("Kinorell"));
        EXPECT_EQ(m.text, QStringLiteral("An error occured when writing to the process!"));
        EXPECT_EQ(m.icon, Prompter::Icon::Error);
    }
    EXPECT_TRUE(engine().isListening());
}

TEST_F(EngineTest, ActivateWhenThePortIsTaken_tellsTheUserWhy) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    config.listenPort = holder.serverPort();
    engine().activate();
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_TRUE(prompter.messages[0].text.contains(QString::number(holder.serverPort())));
    EXPECT_FALSE(engine().isListening());
}

TEST_F(EngineTest, ActivateOfAClientPointedAtAServer_takesThatServerAndSendsTheClientHere) {
    config.settingsFile = dir.filePath(QStringLiteral("settings/Kinorell.ini"));
    locator.client = FakeClient::ofServer(7, "play.example.org", 7272);
    engine().activate();

    EXPECT_TRUE(prompter.messages.empty());
    const Settings settings = engine().settings();
    EXPECT_EQ(settings.SelectedLoginServer, kOtherServerIndex);
    EXPECT_EQ(settings.OtherLoginServerHost, "play.example.org");
    EXPECT_EQ(settings.OtherLoginServerPort, 7272);
    EXPECT_EQ(SettingsStore(config.settingsFile).load().settings, settings) << "kept for later";
    EXPECT_EQ(logBytes(), "Kinorell Activated.\r\nListening for connections from client...\r\n"
                          "Login server taken from the client: play.example.org:7272\r\n");
    // Every entry now names this machine and the port Kinorell actually listens on.
    ASSERT_TRUE(engine().isListening());
    EXPECT_EQ(locator.client->entries(7),
              QList<QByteArray>(5, testing::loopbackEntry(7, engine().listeningPort())));
}

TEST_F(EngineTest,
       ALoginServerAtKinorellsPort_isNeverDialledByAnOlderClient_andMadeRoomForByANewer) {
    // A port known before Kinorell listens on it, so the client can point there already.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    config.listenPort = probe.serverPort();
    probe.close();
    const std::uint16_t port = config.listenPort;

    struct Case {
        const char* name;
        std::shared_ptr<FakeClient> client;
        QByteArray chosenBefore; ///< the other server chosen before, at `port`; none when empty
        bool itself;             ///< Kinorell listens on `port`, so the server is Kinorell itself
        QByteArray otherServerAfter;
    };
    for (const Case& c : {
             // The older builds cannot be sent to another port: the server there is Kinorell.
             Case{"older client, chosen before", FakeClient::ofBuild(4), "LOCALHOST", true, {}},
             // A build with a port leaves the port to the player's own server, whether it runs
             // yet or not, and keeps it as the login server.
             Case{"newer client, taken from the client",
                  FakeClient::ofServer(7, "127.0.0.1", port),
                  {},
                  false,
                  "127.0.0.1"},
             Case{"newer client, chosen before", FakeClient::ofBuild(7), "localhost", false,
                  "localhost"},
         }) {
        SCOPED_TRACE(c.name);
        State record;
        FakePrompter boxes;
        locator.client = c.client;
        Engine engine(record, config, boxes, locator);
        if (!c.chosenBefore.isEmpty()) {
            Settings settings;
            settings.SelectedLoginServer = kOtherServerIndex;
            settings.OtherLoginServerHost = c.chosenBefore;
            settings.OtherLoginServerPort = port;
            engine.applySettings(settings);
        }

        engine.activate();

        ASSERT_TRUE(engine.isListening());
        EXPECT_EQ(engine.listeningPort() == port, c.itself);
        if (c.itself) {
            ASSERT_EQ(boxes.messages.size(), 1U);
            EXPECT_TRUE(boxes.messages[0].text.contains(QStringLiteral("is Kinorell itself")))
                << boxes.messages[0].text.toStdString();
            EXPECT_EQ(record.settings.SelectedLoginServer, 0);
        } else {
            EXPECT_TRUE(boxes.messages.empty()) << boxes.messages[0].text.toStdString();
            EXPECT_EQ(record.settings.SelectedLoginServer, kOtherServerIndex);
            EXPECT_EQ(record.settings.OtherLoginServerHost, c.otherServerAfter);
            EXPECT_EQ(record.settings.OtherLoginServerPort, port);
        }
    }
}

TEST_F(EngineTest, ALinkPutInTheLogsPlace_isNotWrittenThrough_andTheUserHearsOfItOnce) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "QFile::link makes a shortcut file on Windows, not a link";
#endif
    config.makeLogSink = nullptr; // the program's own log file
    QTemporaryDir other;
    const QString elsewhere = other.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral("Kinorell.log"))));

    engine().activate();
    engine().activate();

    EXPECT_FALSE(QFile::exists(elsewhere));
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Warning);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("it is a symbolic link")))
        << prompter.messages[0].text.toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("--folder")));
}

TEST_F(EngineTest, SettingsAreKeptBetweenRuns_andADamagedFileGivesTheDefaults) {
    config.settingsFile = dir.filePath(QStringLiteral("Kinorell.ini"));
    Settings chosen;
    chosen.SelectedLoginServer = 3;
    chosen.DebugMode = true;
    engine().applySettings(chosen);
    engine().addScrambleName("Aldric");

    {
        State nextRun;
        Engine next(nextRun, config, prompter, locator);
        chosen.ScrambleNames = {"", "Aldric"};
        EXPECT_EQ(next.settings(), chosen);
        EXPECT_EQ(nextRun.settings.SelectedLoginServer, 3);
    }

    QFile file(config.settingsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[LoginServer]\nSelected=banana\n");
    file.close();
    logLines.clear();
    State nextRun;
    Engine next(nextRun, config, prompter, locator);
    EXPECT_EQ(next.settings(), Settings{});
    EXPECT_EQ(logBytes().count('\n'), 1) << logBytes().toStdString();
    EXPECT_TRUE(logBytes().contains("the defaults are used"));
}

TEST_F(EngineTest, RecordAndStop_areSignalled_andTheNameAskedForReachesTheBox) {
    useFakeLinks();
    QSignalSpy recording(&engine(), &Engine::recordingChanged);
    QSignalSpy names(&engine(), &Engine::movieFileNameChanged);
    QSignalSpy saved(&engine(), &Engine::movieSaved);
    recordAGame(QStringLiteral("first"));
    fakeServer->serverSends(hex("01 00 6B"));
    // A name cleared while the game is recorded is asked for at the end.
    engine().setMovieFileName(QString());
    engine().toggleRecording();
    ASSERT_EQ(recording.count(), 2);
    EXPECT_TRUE(recording[0][0].toBool());
    EXPECT_FALSE(recording[1][0].toBool());
    EXPECT_TRUE(engine().isAskingForMovieName());

    prompter.answer(0, QStringLiteral("duel"));
    EXPECT_EQ(engine().movieFileName(), QStringLiteral("duel.rec"));
    EXPECT_EQ(names.count(), 2);
    // The movie is written away from the event loop.
    ASSERT_TRUE(saved.wait(kWaitMs));
    ASSERT_EQ(saved.count(), 1);
    Movie movie;
    ASSERT_TRUE(readMovieFile(dir.filePath(QStringLiteral("duel.rec")), movie));
    ASSERT_EQ(movie.packetCount(), 1);
    EXPECT_EQ(movie.packet(1).strData.toByteArray(), hex("01 00 6B"));
}

TEST_F(EngineTest, ARecordedGameIsOfferedAndPlayedToTheClient_andRecordEndsThePlayback) {
    useFakeLinks();
    recordAGame(QStringLiteral("duel"));
    fakeServer->serverSends(hex("03 00 6B 01 02"));
    fakeServer->serverSends(hex("01 00 6C"));
    now += 60000;
    fakeServer->serverSends(hex("01 00 6D"));
    fakeClient->clientSends(hex("01 00 14"));
    EXPECT_EQ(fakeClient->sent.back(), Tibia_WriteText("Please stop recording before logging off."))
        << "a logout is held back while the game is captured";
    QSignalSpy saved(&engine(), &Engine::movieSaved);
    engine().toggleRecording();
    ASSERT_TRUE(saved.wait(kWaitMs));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("duel.rec"))));

    QSignalSpy playback(&engine(), &Engine::playbackModeChanged);
    QSignalSpy recording(&engine(), &Engine::recordingChanged);
    engine().togglePlayback();
    fakeClient->clientCloses();
    fakeClient->clientConnects();
    fakeClient->clientSends(sim::loginRequest(12345, "secret"));
    // The folder is read on a worker thread; the list goes once it is ready.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fakeClient->state() == LinkState::Listening; }, kWaitMs));
    EXPECT_TRUE(fakeClient->sent.back().contains("duel.rec")) << "the movie list names the movie";
    fakeClient->clientConnects();
    fakeClient->clientSends(sim::gameWorldLogin("duel.rec", 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().isPlayingMovie(); }, kWaitMs));
    // The first two packets go out together; the third is due a minute later.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fakeClient->sent.back() == hex("01 00 6C"); }, kWaitMs));
    ASSERT_TRUE(engine().isPlayingMovie());
    EXPECT_EQ(engine().statusTexts(false).playing, QStringLiteral("Playing: Activated"));

    engine().toggleRecording();
    EXPECT_FALSE(engine().isPlayingMovie());
    EXPECT_EQ(fakeClient->state(), LinkState::Listening) << "the movie's client was let go";
    ASSERT_EQ(playback.count(), 2);
    EXPECT_FALSE(playback[1][0].toBool());
    ASSERT_EQ(recording.count(), 1);
    EXPECT_TRUE(recording[0][0].toBool());
    EXPECT_TRUE(engine().state().modes.recording());
}

TEST_F(EngineTest, ALoginIsRelayedOverRealSockets_andTheClientIsSentBackToKinorell) {
    QTcpServer loginServer;
    ASSERT_TRUE(loginServer.listen(QHostAddress::LocalHost, 0));
    config.loginServerPorts[0] = loginServer.serverPort();
    Settings settings = engine().settings();
    settings.LoginServers[0] = "127.0.0.1";
    engine().applySettings(settings);
    engine().setMovieFileName(QStringLiteral("game"));
    engine().activate();

    // The login server answers the request with one character at 10.1.2.3:7172.
    const QByteArray request = hex("07 00 01 02 00 AA BB CC DD");
    const QByteArray reply = hex("13 00 14 02 00 48 69 64 01 01 00 41 01 00 57 0A 01 02 03 04 1C");
    QByteArray received;
    QObject::connect(&loginServer, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = loginServer.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
            received += peer->readAll();
            if (received.size() >= request.size()) {
                peer->write(reply);
            }
        });
    });

    QTcpSocket client;
    QByteArray toClient;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { toClient += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, engine().listeningPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; },
                                kWaitMs));
    client.write(request);

    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; },
                                kWaitMs));
    EXPECT_EQ(received, request);
    QByteArray expected = reply;
    expected.replace(15, 6,
                     hex("7F 00 00 01") + QByteArray(1, char(engine().listeningPort() & 0xFF)) +
                         QByteArray(1, char(engine().listeningPort() >> 8)));
    EXPECT_EQ(toClient.toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(engine().isListening()) << "listening again for the game connection";
}

} // namespace
} // namespace kinorell
