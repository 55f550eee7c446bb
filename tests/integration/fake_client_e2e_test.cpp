// The whole road of a redirected login with a real client process: Kinorell activates the fake
// client (a separate process with its login host entries at the fixed addresses), the client reads
// its own entry 1 and so logs in to Kinorell, which relays it to the simulated login server and
// then into the simulated game. At shut-down the client's entries point at the real server again.
#include "integration/e2e_fixture.h"
#include "integration/fake_client_program.h"
#include "support/log_file.h"

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using testing::ChildClientLocator;
using testing::FakeClientProgram;

class FakeClientEndToEnd : public ::testing::TestWithParam<int> {
protected:
    QTemporaryDir folder;
    State state;
    test::AnsweringPrompter prompter;
    ChildClientLocator locator;
    sim::SimLoginServer login;
    sim::SimGameServer game;
};

TEST_P(FakeClientEndToEnd, PatchedClientLogsInThroughKinorellAndEntersTheGame) {
    const int build = GetParam();
    game.setScript([&] {
        sim::GameScript script = test::quickScript();
        script.clientVersion = build;
        return script;
    }());
    ASSERT_TRUE(game.listen());
    login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, game.port()}});
    ASSERT_TRUE(login.listen());

    FakeClientProgram client({QStringLiteral("--build"), QString::number(build)});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);

    state.settings.LoginServers[0] = "127.0.0.1";
    state.settings.DebugMode = true; // the log then tells where a failing run stopped
    EngineConfig config;
    config.movieFolder = folder.path();
    config.listenPort = 0;
    config.loginServerPorts[0] = login.port();
    Engine engine(state, config, prompter, locator);
    engine.setMovieFileName(QStringLiteral("game"));
    engine.activate();
    ASSERT_TRUE(prompter.shown.isEmpty()) << prompter.shown.first().text.toStdString();
    ASSERT_TRUE(engine.isListening());
    EXPECT_EQ(state.attachment.ClientVersion, build);
    EXPECT_TRUE(engine.refreshRedirection());

    QSignalSpy entered(&game, &sim::SimGameServer::gameLoginReceived);
    client.send("login " + QByteArray::number(engine.listeningPort()));

    EXPECT_EQ(client.waitForLine("logging in to "),
              "logging in to localhost:" + QByteArray::number(engine.listeningPort()));
    EXPECT_TRUE(client.waitForLine("character list of 1").has_value())
        << "client:\n"
        << client.lines().join('\n').toStdString() << "\nlog:\n"
        << test::readLogFile(folder.path()).toStdString();
    EXPECT_TRUE(client.waitForLine("entering the game as \"Aldric\"").has_value());
    ASSERT_TRUE(!entered.isEmpty() || entered.wait(test::kWaitMs));
    EXPECT_EQ(entered.first().first().toByteArray(), "Aldric");
    const QByteArray last =
        "game message " + QByteArray::number(test::quickScript().messageCount + 1);
    EXPECT_TRUE(client.waitForLine(last).has_value()) << "the game did not reach the client";
    EXPECT_EQ(login.requests().size(), 1);

    engine.shutDown();
    EXPECT_FALSE(engine.refreshRedirection());
    EXPECT_EQ(client.entries(),
              (QList<QByteArray>{"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, FakeClientEndToEnd, ::testing::Values(1, 4));

} // namespace
} // namespace kinorell
