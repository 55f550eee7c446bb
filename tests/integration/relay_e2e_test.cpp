// A login and a game relayed through the engine, and a recording of it, over loopback sockets.

#include "core/client_messages.h"
#include "e2e_fixture.h"
#include "movie/movie_file.h"
#include "sim/messages.h"
#include "support/movie/movies.h"

#include <QDir>

namespace kinorell::test {
namespace {

using sim::SimCharacter;

/// What the relay must make of a server message when it records: the listed names blanked with
/// as many zero bytes.
QByteArray blanked(QByteArray message, const ScrambleNameList& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!names[i].isEmpty()) {
            message.replace(names[i], QByteArray(names[i].size(), '\0'));
        }
    }
    return message;
}

bool containsLogout(const QList<QByteArray>& messages) {
    return std::any_of(messages.begin(), messages.end(), [](const QByteArray& message) {
        return message.size() > 2 && static_cast<std::uint8_t>(message[2]) == 0x14;
    });
}

/// The client build decides where the game-world login holds the character name (builds 1 and 2
/// at offset 8, 3 and 4 at offset 12), so the relay must find the world for both layouts.
class RelayedGame : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(RelayedGame, ClientGetsRewrittenListAndPlaysInTheWorldOfItsOwnCharacter) {
    // "Ald" begins "Aldric", listed before it on another world: only the entry whose count byte
    // says 3 is Ald's, so the game connection must go to the second game server.
    sim::GameScript script = quickScript();
    script.clientVersion = GetParam(); // the server reads the name where this build puts it
    sim::SimGameServer otherWorld(script);
    ASSERT_TRUE(otherWorld.listen());
    login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, 0},
                         {"Ald", "Olvera", {127, 0, 0, 1}, otherWorld.port()}});
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));

    logIn(client);
    ASSERT_EQ(login.requests().size(), 1);
    EXPECT_EQ(login.requests().first(), sim::loginRequest(1234567, "secret"))
        << "the login request goes to the server unchanged";
    const sim::LoginReplyContents& reply = *client.loginReply();
    EXPECT_EQ(reply.motd, login.motd());
    ASSERT_EQ(reply.characters.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(reply.characters[i].name, login.characters()[i].name);
        EXPECT_EQ(reply.characters[i].world, login.characters()[i].world);
        EXPECT_EQ(reply.characters[i].address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
        EXPECT_EQ(reply.characters[i].port, relayPort()) << "the game connection comes to Kinorell";
    }

    ASSERT_TRUE(client.enterGame("Ald"));
    waitForMessages(client, otherWorld.script().messageCount + 1);
    EXPECT_EQ(otherWorld.loggedInCharacters(), QList<QByteArray>{"Ald"});
    EXPECT_EQ(otherWorld.received().first(),
              sim::gameWorldLogin("Ald", GetParam(), 123456, "secret"));
    EXPECT_EQ(game.connectionCount(), 0);
    EXPECT_EQ(client.receivedMessages(), otherWorld.sent())
        << "the game arrives whole and in order";

    // Without a recording the logout goes through, and the server ends the game.
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    client.logout();
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_TRUE(containsLogout(otherWorld.received()));
}

INSTANTIATE_TEST_SUITE_P(ShortAndLongGameLogin, RelayedGame, ::testing::Values(2, 3));

TEST_F(EndToEnd, RecordingBlanksNamesCutsTheVipListAndSavesWhatTheClientSaw) {
    state.settings.BlockVipOption = true;
    state.settings.ScrambleNames = {{}, "Brisa Moon", "Corvin"};
    game.setScript(quickScript(12));
    ASSERT_NO_FATAL_FAILURE(start());
    engine->toggleRecording();

    playWholeGame();

    const QList<sim::ScriptedMessage> stream = sim::scriptedStream(game.script());
    const sim::FirstGameMessage first =
        sim::firstGameMessage(sim::kScriptPlayerId, game.script().vipNames);
    ASSERT_EQ(game.sent().first(), first.message);
    QList<QByteArray> expected{blanked(first.withoutVip, state.settings.ScrambleNames)};
    for (qsizetype i = 1; i < game.sent().size(); ++i) {
        expected.append(blanked(game.sent()[i], state.settings.ScrambleNames));
    }
    ASSERT_NE(expected, game.sent()) << "the script names the players it should";
    EXPECT_EQ(client.receivedMessages(), expected) << "the live client sees the filtered game";

    // While capturing, a logout is held back and the player is told why.
    client.logout();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return client.receivedTexts().contains("Please stop recording before logging off.");
        },
        kWaitMs));
    EXPECT_FALSE(containsLogout(game.received()));
    EXPECT_TRUE(client.isConnected());

    const QString path = stopRecordingAndWaitForSave();
    EXPECT_EQ(path, QDir(movieFolder).filePath(QStringLiteral("game.rec")));
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(path, movie, &error)) << error.toStdString();
    EXPECT_EQ(packetData(movie), expected);
    for (std::int32_t i = 2; i <= movie.packetCount(); ++i) {
        EXPECT_LE(movie.lngTime(i - 1), movie.lngTime(i)) << "times never go back, packet " << i;
    }

    // Once the recording has stopped, the logout goes through.
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    client.logout();
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_TRUE(containsLogout(game.received()));
}

TEST_F(EndToEnd, WithoutAFileNameTheClientIsWarnedInsteadOfGettingItsCharacterList) {
    ASSERT_NO_FATAL_FAILURE(start());
    engine->setMovieFileName(QString());

    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    client.login(QStringLiteral("127.0.0.1"), relayPort(), 1, "pw");
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_EQ(client.receivedTexts(), QList<QByteArray>{"Warning: No file name specified"});
    EXPECT_FALSE(client.loginReply().has_value());

    engine->setMovieFileName(QStringLiteral("game"));
    logIn(client);
    EXPECT_TRUE(client.loginReply()->hasCharacterList);
}

TEST_F(EndToEnd, EmptyingTheFileNameMidGameReplacesEveryLaterServerMessageByTheWarning) {
    sim::GameScript script = quickScript(6);
    script.minGapMs = script.maxGapMs = 30;
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    logIn(client);
    ASSERT_TRUE(client.enterGame("Aldric"));
    waitForMessages(client, 2);
    engine->setMovieFileName(QString());

    waitForMessages(client, script.messageCount + 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return game.sent().size() == script.messageCount + 1; }, kWaitMs));
    const QList<QByteArray> received = client.receivedMessages();
    const qsizetype relayed = received.indexOf(TibiaMsgBox2("Warning: No file name specified"));
    ASSERT_GE(relayed, 2);
    EXPECT_EQ(received.mid(0, relayed), game.sent().mid(0, relayed));
    for (qsizetype i = relayed; i < received.size(); ++i) {
        EXPECT_EQ(received[i], TibiaMsgBox2("Warning: No file name specified")) << i;
    }
}

} // namespace
} // namespace kinorell::test
