// A game played today: a 7.60 client that an IP changer pointed at a server of the player's own
// (here a simulated one on 127.0.0.2 and a port the system chose). Activate takes the server from
// the client, the login and the game go there through Kinorell and are recorded, the movie plays
// back into the same client, and the shut-down gives the client its entries back byte for byte.
#include "integration/e2e_fixture.h"
#include "integration/fake_client_program.h"
#include "support/log_file.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using testing::ChildClientLocator;
using testing::FakeClientProgram;

constexpr int kBuild = 7;

class CommunityServer : public ::testing::Test {
protected:
    /// The raw bytes of the client's five entries (host field and port), through a handle of the
    /// test's own.
    QList<QByteArray> rawEntries(const FakeClientProgram& client) {
        const ClientBuild& build = kClientBuilds[kBuild];
        auto process = locator.open(client.processId());
        QList<QByteArray> entries;
        for (int e = 1; e <= build.entryCount; ++e) {
            QByteArray bytes(static_cast<qsizetype>(build.entrySize()), '\0');
            if (!process ||
                process->read(build[e], std::span<char>(bytes.data(), build.entrySize())) == 0) {
                bytes.clear();
            }
            entries.append(bytes);
        }
        return entries;
    }

    /// The client logs in where its entry 1 sends it (to Kinorell, which relays to the server),
    /// plays a game that is recorded, and then gets that movie played back by Kinorell.
    void recordAndReplay(FakeClientProgram& client, Engine& engine, int gameMessages) {
        const QByteArray relay = "localhost:" + QByteArray::number(engine.listeningPort());
        const QByteArray last = "game message " + QByteArray::number(gameMessages);
        const qsizetype requestsBefore = login.requests().size();
        client.send("login");
        EXPECT_EQ(client.waitForLine("logging in to "), "logging in to " + relay);
        ASSERT_TRUE(client.waitForLine("character list of 1").has_value())
            << "client:\n"
            << client.lines().join('\n').toStdString() << "\nlog:\n"
            << test::readLogFile(folder.path()).toStdString();
        EXPECT_TRUE(client.waitForLine("entering the game as \"Aldric\"").has_value());
        ASSERT_TRUE(client.waitForLine(last).has_value()) << "the game did not reach the client";
        EXPECT_EQ(login.requests().size(), requestsBefore + 1);
        game.closeConnection(); // the server lets the player go; Kinorell listens again
        ASSERT_TRUE(client.waitForLine("left the game").has_value());

        QSignalSpy saved(&engine, &Engine::movieSaved);
        engine.toggleRecording();
        ASSERT_TRUE(!saved.isEmpty() || saved.wait(test::kWaitMs));
        EXPECT_GT(QFileInfo(saved.first().first().toString()).size(), 0);

        // The same client, the same entries: now Kinorell answers with the movie and plays it.
        engine.togglePlayback();
        client.send("login");
        EXPECT_TRUE(client.waitForLine("character list of 1").has_value())
            << client.lines().join('\n').toStdString() << "\nlog:\n"
            << test::readLogFile(folder.path()).toStdString();
        EXPECT_TRUE(client.waitForLine("entering the game as \"duel.rec\"").has_value())
            << client.lines().join('\n').toStdString();
        EXPECT_TRUE(client.waitForLine(last).has_value()) << "the movie did not reach the client";
        EXPECT_EQ(login.requests().size(), requestsBefore + 1)
            << "playback never reaches for the server";
    }

    QTemporaryDir folder;
    State state;
    test::AnsweringPrompter prompter;
    ChildClientLocator locator;
    sim::SimLoginServer login;
    sim::SimGameServer game;
};

TEST_F(CommunityServer, IsTakenFromTheClientRelayedRecordedPlayedAndGivenBack) {
    const QHostAddress serverAddress(QStringLiteral("127.0.0.2"));
    sim::GameScript script = test::quickScript();
    script.clientVersion = kBuild;
    game.setScript(script);
    ASSERT_TRUE(game.listen(0, serverAddress)) << game.errorString().toStdString();
    login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 2}, game.port()}});
    ASSERT_TRUE(login.listen(0, serverAddress)) << login.errorString().toStdString();
    const QByteArray server = "127.0.0.2:" + QByteArray::number(login.port());

    FakeClientProgram client({QStringLiteral("--build"), QString::number(kBuild),
                              QStringLiteral("--server"), QString::fromLatin1(server)});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);
    const QList<QByteArray> before = rawEntries(client);
    ASSERT_EQ(before.size(), 5);
    ASSERT_FALSE(before[0].isEmpty());

    EngineConfig config;
    config.movieFolder = folder.path();
    config.listenPort = 0;
    config.settingsFile = folder.filePath(QStringLiteral("Kinorell.ini"));
    state.settings.DebugMode = true; // the log then tells where a failing run stopped
    Engine engine(state, config, prompter, locator);
    engine.setMovieFileName(QStringLiteral("duel"));
    engine.toggleRecording();

    engine.activate();
    ASSERT_TRUE(prompter.shown.isEmpty()) << prompter.shown.first().text.toStdString();
    ASSERT_TRUE(engine.isListening());
    EXPECT_EQ(state.attachment.ClientVersion, kBuild);
    EXPECT_EQ(state.settings.SelectedLoginServer, kOtherServerIndex);
    const QByteArray log = test::readLogFile(folder.path());
    EXPECT_TRUE(log.contains("Login server taken from the client: " + server)) << log.toStdString();
    const QByteArray relay = "localhost:" + QByteArray::number(engine.listeningPort());
    EXPECT_EQ(client.entries(5), QList<QByteArray>(5, relay));

    recordAndReplay(client, engine, script.messageCount + 1);

    engine.shutDown();
    EXPECT_EQ(rawEntries(client), before) << "host and port, byte for byte";
    EXPECT_EQ(client.entries(5), QList<QByteArray>(5, server));
}

// The player's own server on this machine holds 127.0.0.1 and the port Kinorell listens on (7171
// in the program; here a port the system chose, so that tests never meet a real server).
class ServerOnThisMachine : public CommunityServer {
protected:
    void SetUp() override {
        ASSERT_TRUE(login.listen(0, QHostAddress(QHostAddress::LocalHost)));
        sim::GameScript script = test::quickScript();
        script.clientVersion = kBuild;
        game.setScript(script);
        ASSERT_TRUE(game.listen());
        login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, game.port()}});
        config.movieFolder = folder.path();
        config.settingsFile = folder.filePath(QStringLiteral("Kinorell.ini"));
        config.listenPort = login.port();
    }

    [[nodiscard]] QByteArray serverPort() const { return QByteArray::number(login.port()); }

    EngineConfig config;
};

TEST_F(ServerOnThisMachine, AClientWithAPortIsSentToAnotherPortAndReachesTheServer) {
    const QByteArray server = "127.0.0.1:" + serverPort();
    FakeClientProgram client({QStringLiteral("--build"), QString::number(kBuild),
                              QStringLiteral("--server"), QString::fromLatin1(server)});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);
    const QList<QByteArray> before = rawEntries(client);

    Engine engine(state, config, prompter, locator);
    engine.setMovieFileName(QStringLiteral("duel"));
    engine.toggleRecording();
    engine.activate();

    ASSERT_TRUE(prompter.shown.isEmpty()) << prompter.shown.first().text.toStdString();
    ASSERT_TRUE(engine.isListening());
    EXPECT_NE(engine.listeningPort(), login.port());
    const QByteArray moved =
        "Port " + serverPort() + " is the login server's (127.0.0.1:" + serverPort() +
        "); Kinorell listens on 127.0.0.1 port " + QByteArray::number(engine.listeningPort()) + ".";
    const QByteArray log = test::readLogFile(folder.path());
    EXPECT_TRUE(log.contains(moved)) << log.toStdString();
    EXPECT_EQ(state.settings.SelectedLoginServer, kOtherServerIndex);
    EXPECT_EQ(state.settings.OtherLoginServerHost, "127.0.0.1");
    EXPECT_EQ(state.settings.OtherLoginServerPort, login.port());

    recordAndReplay(client, engine, test::quickScript().messageCount + 1);

    engine.shutDown();
    EXPECT_EQ(rawEntries(client), before) << "the player's server again, byte for byte";
}

TEST_F(ServerOnThisMachine, AServerStartedAfterKinorellStillGetsItsPort) {
    // The server is not running when Activate is pressed: Kinorell must leave its port free all
    // the same, and keep it as the login server.
    login.close();
    const QByteArray server = "127.0.0.1:" + QByteArray::number(config.listenPort);
    FakeClientProgram client({QStringLiteral("--build"), QString::number(kBuild),
                              QStringLiteral("--server"), QString::fromLatin1(server)});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);
    const QList<QByteArray> before = rawEntries(client);

    Engine engine(state, config, prompter, locator);
    engine.setMovieFileName(QStringLiteral("duel"));
    engine.toggleRecording();
    engine.activate();

    ASSERT_TRUE(prompter.shown.isEmpty()) << prompter.shown.first().text.toStdString();
    ASSERT_TRUE(engine.isListening());
    EXPECT_NE(engine.listeningPort(), config.listenPort);
    EXPECT_EQ(state.settings.SelectedLoginServer, kOtherServerIndex);
    EXPECT_EQ(state.settings.OtherLoginServerHost, "127.0.0.1");
    EXPECT_EQ(state.settings.OtherLoginServerPort, config.listenPort);

    ASSERT_TRUE(login.listen(config.listenPort)) << "the player's server starts on its own port";
    recordAndReplay(client, engine, test::quickScript().messageCount + 1);

    engine.shutDown();
    EXPECT_EQ(rawEntries(client), before);
}

TEST_F(ServerOnThisMachine, AClientWithoutAPortIsToldWhoHoldsThePort) {
    FakeClientProgram client({QStringLiteral("--build"), QStringLiteral("4")});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);

    Engine engine(state, config, prompter, locator);
    engine.activate();

    EXPECT_FALSE(engine.isListening());
    ASSERT_EQ(prompter.shown.size(), 1);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString holder = QStringLiteral("(held by %1, process %2)")
                               .arg(QString::fromLocal8Bit(comm.readAll().trimmed()))
                               .arg(QCoreApplication::applicationPid());
    const QString& text = prompter.shown.first().text;
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Kinorell cannot listen for the game client on 127.0.0.1 port %1: ")
            .arg(login.port())))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(holder)) << text.toStdString();
}

} // namespace
} // namespace kinorell
