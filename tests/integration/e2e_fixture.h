#pragma once

// Kinorell's engine between the simulated peers, over real loopback sockets, all in the test's
// event loop: a scripted client, a login server and a game server, a temporary movie folder and an
// in-memory game client for Activate. Waits are generous and never part of what a test asserts.

#include "engine/engine.h"
#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/login_server.h"
#include "support/core/answering_prompter.h"
#include "support/core/fake_client.h"

#include <functional>
#include <memory>
#include <utility>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::test {

inline constexpr int kWaitMs = 10000;

/// A game that is short and quick: a handful of messages a few milliseconds apart.
inline sim::GameScript quickScript(int messageCount = 8) {
    sim::GameScript script;
    script.messageCount = messageCount;
    script.minGapMs = 1;
    script.maxGapMs = 5;
    return script;
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, 0}});
        game.setScript(quickScript());
    }

    /// Starts the servers and an activated engine. The characters' worlds all point at `game`
    /// unless they name a port of their own.
    void start(int clientBuild = 4) {
        ASSERT_TRUE(game.listen()) << game.errorString().toStdString();
        QList<sim::SimCharacter> characters = login.characters();
        for (sim::SimCharacter& character : characters) {
            if (character.port == 0) {
                character.port = game.port();
            }
        }
        login.setCharacters(characters);
        ASSERT_TRUE(login.listen()) << login.errorString().toStdString();
        startEngine(login.port(), clientBuild);
    }

    /// An activated engine whose first login server is 127.0.0.1:`loginPort`.
    void startEngine(std::uint16_t loginPort, int clientBuild = 4) {
        ASSERT_TRUE(folder.isValid());
        // The movies sit one level down, so that a name reaching out of their folder has somewhere
        // to go.
        movieFolder = folder.filePath(QStringLiteral("movies"));
        ASSERT_TRUE(QDir().mkpath(movieFolder));
        locator.client = testing::FakeClient::ofBuild(clientBuild);
        state.settings.LoginServers[0] = "127.0.0.1";
        EngineConfig config;
        config.movieFolder = movieFolder;
        config.listenPort = 0;
        config.loginServerPorts[0] = loginPort;
        config.reconnectIntervalMs = 50;
        config.reconnectLimitMs = 600;
        engine = std::make_unique<Engine>(state, config, prompter, locator);
        engine->setMovieFileName(QStringLiteral("game"));
        engine->activate();
        ASSERT_TRUE(engine->isListening());
        ASSERT_NE(engine->listeningPort(), 0);
        client.setClientVersion(clientBuild);
    }

    std::uint16_t relayPort() const { return engine->listeningPort(); }

    /// Logs `who` in through the relay and waits for the character list.
    void logIn(sim::SimClient& who) {
        QSignalSpy replied(&who, &sim::SimClient::loginReplyReceived);
        who.login(QStringLiteral("127.0.0.1"), relayPort(), 1234567, "secret");
        ASSERT_TRUE(replied.wait(kWaitMs)) << "no login reply";
    }

    /// Waits until `count` messages have reached `who`.
    static void waitForMessages(const sim::SimClient& who, qsizetype count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return who.received().size() >= count; }, kWaitMs))
            << "received " << who.received().size() << " of " << count;
    }

    /// Logs in, enters the world of `name` and waits for the whole script (the first message and
    /// the messageCount after it).
    void playWholeGame(const QByteArray& name = "Aldric") {
        logIn(client);
        ASSERT_TRUE(client.enterGame(name));
        waitForMessages(client, game.script().messageCount + 1);
    }

    /// Stop Recording, and the path of the saved movie.
    QString stopRecordingAndWaitForSave() {
        QSignalSpy saved(engine.get(), &Engine::movieSaved);
        engine->toggleRecording();
        if (saved.isEmpty() && !saved.wait(kWaitMs)) {
            ADD_FAILURE() << "no movie saved";
            return {};
        }
        return saved.first().first().toString();
    }

    QTemporaryDir folder;
    QString movieFolder;
    State state;
    AnsweringPrompter prompter;
    testing::FakeClientLocator locator;
    sim::SimLoginServer login;
    sim::SimGameServer game;
    sim::SimClient client;
    std::unique_ptr<Engine> engine;
};

} // namespace kinorell::test
