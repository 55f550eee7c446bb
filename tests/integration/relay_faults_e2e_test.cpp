// What goes wrong on the network, over loopback sockets: servers that cannot be reached or that go
// away, clients that go away, messages in pieces, bytes that are no protocol at all, and a second
// client.

#include "e2e_fixture.h"
#include "movie/movie_file.h"
#include "sim/messages.h"
#include "support/hex.h"
#include "support/log_file.h"
#include "support/movie/movies.h"

#include <QTcpServer>

namespace kinorell::test {
namespace {

TEST_F(EndToEnd, UnreachableLoginServerEndsInAMessageToTheClient) {
    std::uint16_t deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    ASSERT_NO_FATAL_FAILURE(startEngine(deadPort));

    logIn(client); // the bound (600 ms here) ends the attempts well inside the wait
    EXPECT_FALSE(client.loginReply()->hasCharacterList);
    EXPECT_EQ(client.loginReply()->motd, "Kinorell could not reach the server.");
}

TEST_F(EndToEnd, RecordingGoesOnOnOneTimelineAfterTheServerClosesAndTheClientReturns) {
    sim::GameScript script = quickScript(10);
    script.closeAfter = 4;
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    engine->toggleRecording();

    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        QSignalSpy closed(&client, &sim::SimClient::disconnected);
        logIn(client);
        ASSERT_TRUE(client.enterGame("Aldric"));
        ASSERT_TRUE(closed.wait(kWaitMs)) << "the server's close reaches the client";
        EXPECT_EQ(client.receivedMessages(), game.sent().mid((visit - 1) * 4, 4));
    }

    Movie movie;
    ASSERT_TRUE(readMovieFile(stopRecordingAndWaitForSave(), movie));
    EXPECT_EQ(packetData(movie), game.sent()) << "both visits, in one movie";
    for (std::int32_t i = 2; i <= movie.packetCount(); ++i) {
        EXPECT_LE(movie.lngTime(i - 1), movie.lngTime(i)) << "packet " << i;
    }
}

TEST_F(EndToEnd, ClientLeavingMidGameClosesTheServerConnectionAndTheNextClientGetsIn) {
    sim::GameScript script = quickScript(50);
    script.minGapMs = script.maxGapMs = 20;
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    logIn(client);
    ASSERT_TRUE(client.enterGame("Aldric"));
    waitForMessages(client, 3);

    QSignalSpy serverClosed(&game, &sim::SimGameServer::connectionClosed);
    client.disconnectFromHost();
    ASSERT_TRUE(serverClosed.wait(kWaitMs));

    sim::SimClient next;
    logIn(next);
    EXPECT_TRUE(next.enterGame("Aldric"));
    waitForMessages(next, 2);
    EXPECT_EQ(game.connectionCount(), 2);
}

TEST_F(EndToEnd, MessagesArrivingInPiecesAreRelayedAndRecordedWhole) {
    sim::GameScript script = quickScript(6);
    script.splitChunk = 3;
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    engine->toggleRecording();

    playWholeGame();
    EXPECT_EQ(client.receivedMessages(), game.sent());

    Movie movie;
    ASSERT_TRUE(readMovieFile(stopRecordingAndWaitForSave(), movie));
    EXPECT_EQ(packetData(movie), game.sent()) << "one message per record";
}

TEST_F(EndToEnd, OddlySizedServerMessagesPassThroughAndTheGameGoesOn) {
    sim::GameScript script = quickScript(3);
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    playWholeGame();

    // A message with no body, one whose type byte is missing, and a few that the relay reads at
    // no fixed offset: each is passed on as it is.
    const QList<QByteArray> odd = {hex("00 00"), hex("01 00 05"), hex("02 00 00 00"),
                                   sim::frame(QByteArray(3000, '\xD2'))};
    for (const QByteArray& message : odd) {
        game.sendRaw(message);
    }
    waitForMessages(client, script.messageCount + 1 + odd.size());
    EXPECT_EQ(client.receivedMessages().mid(script.messageCount + 1), odd);
}

/// The log's lines so far.
QList<QByteArray> logLines(const QString& movieFolder) {
    return readLogFile(movieFolder).split('\n');
}

TEST_F(EndToEnd, AMessageCutOffByTheServersCloseIsNeitherForwardedNorRecorded) {
    ASSERT_NO_FATAL_FAILURE(start());
    engine->toggleRecording();
    playWholeGame();

    // 65535 bytes announced, five sent, then the server goes: a client would read the five as the
    // start of a message that never ends, so they go nowhere.
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    game.sendRaw(hex("01 00 AA FF FF 01 02 03 04 05"));
    game.closeConnection();
    ASSERT_TRUE(closed.wait(kWaitMs));
    EXPECT_EQ(client.receivedMessages().last(), hex("01 00 AA"));
    EXPECT_TRUE(logLines(movieFolder)
                    .contains("The server closed the connection in the middle of a message; its "
                              "last 7 bytes were dropped.\r"));

    Movie movie;
    ASSERT_TRUE(readMovieFile(stopRecordingAndWaitForSave(), movie));
    QList<QByteArray> expected = game.sent();
    expected.append(hex("01 00 AA"));
    EXPECT_EQ(packetData(movie), expected);
}

TEST_F(EndToEnd, AMessageCutOffByTheClientsCloseIsDroppedAndTheRelayServesTheNextLogin) {
    ASSERT_NO_FATAL_FAILURE(start());
    playWholeGame();

    QSignalSpy serverClosed(&game, &sim::SimGameServer::connectionClosed);
    client.send(hex("02 00 DE AD FF FF DE AD BE EF"));
    client.disconnectFromHost();
    ASSERT_TRUE(serverClosed.wait(kWaitMs));
    EXPECT_EQ(game.received().last(), hex("02 00 DE AD"));
    EXPECT_TRUE(logLines(movieFolder)
                    .contains("The client closed the connection in the middle of a message; its "
                              "last 6 bytes were dropped.\r"));

    sim::SimClient next;
    logIn(next);
    EXPECT_TRUE(next.loginReply()->hasCharacterList);
}

TEST_F(EndToEnd, ASecondClientIsRefusedWhileTheFirstPlays) {
    sim::GameScript script = quickScript(40);
    script.minGapMs = script.maxGapMs = 10;
    game.setScript(script);
    ASSERT_NO_FATAL_FAILURE(start());
    logIn(client);
    ASSERT_TRUE(client.enterGame("Aldric"));
    waitForMessages(client, 2);

    sim::SimClient second;
    QSignalSpy refused(&second, &sim::SimClient::disconnected);
    second.login(QStringLiteral("127.0.0.1"), relayPort(), 1, "pw");
    ASSERT_TRUE(refused.wait(kWaitMs));
    EXPECT_TRUE(second.received().isEmpty());
    EXPECT_EQ(login.requests().size(), 1);

    waitForMessages(client, script.messageCount + 1);
    EXPECT_EQ(client.receivedMessages(), game.sent()) << "the first client's game is untouched";
}

} // namespace
} // namespace kinorell::test
