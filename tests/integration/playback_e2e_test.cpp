// Playback over loopback sockets: the movie list at login, a movie fed to the client, speed, pause
// and seeking, and movie names the player must refuse.

#include "core/client_messages.h"
#include "e2e_fixture.h"
#include "movie/movie_file.h"
#include "player/player.h"
#include "sim/messages.h"
#include "support/movie/movies.h"

#include <QDir>
#include <QFile>

namespace kinorell::test {
namespace {

/// A movie of `count` distinct packets, `gapMs` apart.
Movie makeMovie(int count, int gapMs) {
    Movie movie;
    for (int i = 0; i < count; ++i) {
        movie.append(i * gapMs, sim::healthMessage(static_cast<std::uint32_t>(i), 50));
    }
    return movie;
}

class Playback : public EndToEnd {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startEngine(unusedPort()));
        engine->togglePlayback();
        ASSERT_TRUE(state.modes.playbackMode());
    }

    /// A port on which nothing listens: playback must never reach for a server.
    static std::uint16_t unusedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    /// Writes a movie at `name`, relative to the movie folder.
    void saveMovie(const QString& name, const Movie& movie) {
        QString error;
        ASSERT_TRUE(writeMovieFile(QDir(movieFolder).filePath(name), movie, &error))
            << error.toStdString();
    }

    /// Waits for the end of the movie and for the client to have read all of it (the end closes
    /// the connection).
    void waitForTheEnd(QSignalSpy& ended, QSignalSpy& closed, int waitMs = kWaitMs) {
        ASSERT_TRUE(ended.count() > 0 || ended.wait(waitMs)) << "the movie does not end";
        ASSERT_TRUE(closed.count() > 0 || closed.wait(kWaitMs)) << "the client is not let go";
    }

    /// The movie's packets the client has, without the answers to its commands.
    QList<QByteArray> moviePackets() const {
        QList<QByteArray> received;
        for (const QByteArray& message : client.receivedMessages()) {
            if (!sim::messageText(message)) {
                received.append(message);
            }
        }
        return received;
    }

    /// Waits until the client has `count` of the movie's packets and no seek is under way.
    void waitForPackets(qsizetype count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return moviePackets().size() >= count && !engine->isSeeking(); }, kWaitMs))
            << "received " << moviePackets().size() << " of " << count;
    }

    /// Logs in for the movie list, then asks for `movie` as a character.
    void startMovie(const QByteArray& movie) {
        logIn(client);
        client.enterGame(QStringLiteral("127.0.0.1"), relayPort(), movie);
    }
};

TEST_F(Playback, LoginIsAnsweredWithTheMoviesOfTheFolderAsCharacters) {
    saveMovie(QStringLiteral("b.rec"), makeMovie(2, 10));
    saveMovie(QStringLiteral("A.rec"), makeMovie(2, 10));
    QFile other(QDir(movieFolder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    logIn(client);
    const sim::LoginReplyContents& reply = *client.loginReply();
    EXPECT_TRUE(reply.motd.startsWith("Welcome to Kinorell"));
    ASSERT_EQ(reply.characters.size(), 2);
    EXPECT_EQ(reply.characters[0].name, "A.rec");
    EXPECT_EQ(reply.characters[1].name, "b.rec");
    for (const sim::SimCharacter& character : reply.characters) {
        EXPECT_EQ(character.world, "Kinorell");
        EXPECT_EQ(character.address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
        EXPECT_EQ(character.port, relayPort()) << "the movie's game connection comes back here";
    }
    ASSERT_TRUE(closed.wait(kWaitMs)) << "the login connection ends after the list";
    EXPECT_TRUE(engine->isListening());
}

struct MovieCase {
    const char* name;
    int packets;
    int gapMs;
};

class WholeMovie : public Playback, public ::testing::WithParamInterface<MovieCase> {};

TEST_P(WholeMovie, ArrivesCompleteAndInOrderThenPlaybackEnds) {
    const MovieCase& c = GetParam();
    const Movie movie = makeMovie(c.packets, c.gapMs);
    saveMovie(QStringLiteral("m.rec"), movie);

    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    startMovie("m.rec");
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd(ended, closed));
    EXPECT_EQ(client.receivedMessages(), packetData(movie)) << "the last packet included";
    EXPECT_TRUE(state.modes.playbackMode()) << "waiting for the next login";
    EXPECT_TRUE(engine->isListening());
}

INSTANTIATE_TEST_SUITE_P(Lengths, WholeMovie,
                         ::testing::Values(MovieCase{"OnePacket", 1, 0},
                                           MovieCase{"TwoPackets", 2, 5},
                                           MovieCase{"Forty", 40, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Playback, AMovieOfNoPacketsEndsWithoutSendingAnything) {
    saveMovie(QStringLiteral("empty.rec"), Movie());
    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    startMovie("empty.rec");
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd(ended, closed));
    EXPECT_TRUE(client.receivedMessages().isEmpty());
}

TEST_F(Playback, TwoMoviesPlayOneAfterTheOtherWithoutACommandBetween) {
    const Movie first = makeMovie(5, 2);
    Movie second;
    for (int i = 0; i < 7; ++i) {
        second.append(i * 2, sim::healthMessage(static_cast<std::uint32_t>(100 + i), 20));
    }
    saveMovie(QStringLiteral("first.rec"), first);
    saveMovie(QStringLiteral("second.rec"), second);

    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    QSignalSpy mode(engine.get(), &Engine::playbackModeChanged);
    for (const auto& [name, movie] : {std::pair{"first.rec", &first}, {"second.rec", &second}}) {
        const int endedBefore = static_cast<int>(ended.count());
        startMovie(name);
        QSignalSpy closed(&client, &sim::SimClient::disconnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > endedBefore; }, kWaitMs))
            << name << " does not end";
        ASSERT_TRUE(closed.count() > 0 || closed.wait(kWaitMs)) << "the client is not let go";
        EXPECT_EQ(client.receivedMessages(), packetData(*movie)) << name;
    }
    EXPECT_EQ(mode.count(), 0);
    EXPECT_TRUE(state.modes.playbackMode());
}

TEST_F(Playback, AClientThatLeavesMidMovieLogsInAgainAndStopStillClosesAndListens) {
    const Movie movie = makeMovie(50, 1000);
    saveMovie(QStringLiteral("long.rec"), movie);
    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    startMovie("long.rec");
    waitForMessages(client, 2);
    client.disconnectFromHost();
    ASSERT_TRUE(ended.wait(kWaitMs)) << "the movie does not end with its client";
    EXPECT_FALSE(engine->isPlayingMovie());

    // The same client comes back: the list again, and the movie from its start.
    startMovie("long.rec");
    waitForMessages(client, 2);
    EXPECT_EQ(client.receivedMessages(), packetData(movie).mid(0, client.received().size()));
    EXPECT_TRUE(engine->isPlayingMovie());

    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    engine->togglePlayback();
    EXPECT_FALSE(state.modes.playbackMode());
    ASSERT_TRUE(closed.wait(kWaitMs)) << "Stop lets the client go";
    EXPECT_TRUE(engine->isListening());
}

TEST_F(Playback, PauseHoldsThePacketsBackUntilTheSpeedIsRaised) {
    const Movie movie = makeMovie(10, 20);
    saveMovie(QStringLiteral("m.rec"), movie);
    engine->setSpeed(0);

    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    startMovie("m.rec");
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    waitForMessages(client, 1);
    QTest::qWait(300); // 15 of the movie's gaps: a running clock would have sent it all
    EXPECT_LE(client.received().size(), 2) << "paused: only the opening packets";

    engine->setSpeed(20);
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd(ended, closed));
    EXPECT_EQ(client.receivedMessages(), packetData(movie));
}

TEST_F(Playback, RecordWhileAMovieIsPausedEndsTheMovieAndLetsTheClientGo) {
    saveMovie(QStringLiteral("m.rec"), makeMovie(10, 20));
    engine->setSpeed(0);
    startMovie("m.rec");
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    waitForMessages(client, 1);

    engine->toggleRecording();
    EXPECT_FALSE(state.modes.playbackMode());
    EXPECT_FALSE(engine->isPlayingMovie()) << "a paused movie must not keep the clock";
    ASSERT_TRUE(closed.wait(kWaitMs)) << "the client is let go, not left waiting";
    EXPECT_TRUE(engine->isListening()) << "the next login is relayed";
}

TEST_F(Playback, SpeedDividesTheRecordedWaits) {
    // Thirty seconds of movie: at speed 20 it lasts a second and a half, far inside the wait.
    Movie movie;
    for (int i = 0; i < 4; ++i) {
        movie.append(i * 10000, sim::healthMessage(static_cast<std::uint32_t>(i), 10));
    }
    saveMovie(QStringLiteral("m.rec"), movie);
    engine->setSpeed(20);

    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    startMovie("m.rec");
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd(ended, closed, 15000));
    EXPECT_EQ(client.receivedMessages(), packetData(movie));
}

TEST_F(Playback, SeekRunsAheadToTheTargetThenPlaysOnAtTheSliderSpeed) {
    // 200 seconds of movie at speed 1: only a seek can bring half of it within the wait.
    const Movie movie = makeMovie(200, 1000);
    saveMovie(QStringLiteral("long.rec"), movie);
    startMovie("long.rec");
    waitForMessages(client, 1);

    QSignalSpy seeking(engine.get(), &Engine::seekingChanged);
    engine->setSeekTarget(QStringLiteral("50"));
    engine->goOrStopSeek();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isSeeking(); }, kWaitMs));
    ASSERT_EQ(seeking.size(), 2) << "a seek started and ended";
    EXPECT_TRUE(seeking[0][0].toBool());
    EXPECT_FALSE(seeking[1][0].toBool());
    waitForMessages(client, 100);

    const qsizetype reached = client.received().size();
    EXPECT_LT(reached, 110) << "the seek stops at its target";
    EXPECT_EQ(client.receivedMessages(), packetData(movie).mid(0, reached))
        << "no packet skipped, none out of order";

    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    engine->togglePlayback();
    ASSERT_TRUE(closed.wait(kWaitMs)) << "Stop ends the movie and lets the client go";
}

TEST_F(Playback, CommandsTypedInTheClientJumpForwardAndBackSetTheSpeedAndTellWhereItIs) {
    // 200 seconds of movie at speed 1: only the jumps bring its packets within the wait.
    const Movie movie = makeMovie(200, 1000);
    const QList<QByteArray> packets = packetData(movie);
    saveMovie(QStringLiteral("long.rec"), movie);
    startMovie("long.rec");
    waitForMessages(client, 2);

    client.say("!goto 80");
    ASSERT_NO_FATAL_FAILURE(waitForPackets(159)); // packet 160 next: 80%

    client.say("!goto 10");
    ASSERT_NO_FATAL_FAILURE(waitForPackets(159 + 19)); // from packet 1 again, 20 next: 10%
    const QList<QByteArray> expected = packets.mid(0, 159) + packets.mid(0, 19);
    EXPECT_EQ(moviePackets().mid(0, expected.size()), expected);

    QSignalSpy followed(engine.get(), &Engine::speedChanged);
    client.say("!speed 5");
    client.say("!info");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.receivedTexts().size() >= 4; }, kWaitMs));
    const QList<QByteArray> texts = client.receivedTexts();
    EXPECT_EQ(texts[0], "Fast forward to 80% (2:39)."); // the answer says the time reached
    EXPECT_EQ(texts[1], "Back to 10% (0:19), from the start.");
    EXPECT_EQ(texts[2], "Speed 5.");
    EXPECT_TRUE(texts[3].startsWith("long.rec 0:")) << texts[3].toStdString();
    EXPECT_TRUE(texts[3].endsWith(" / 3:19, speed 5")) << texts[3].toStdString();
    EXPECT_EQ(engine->speed(), 5);
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0][0].toInt(), 5);
    EXPECT_TRUE(client.isConnected());
}

TEST_F(Playback, NotANumberSeekTargetMakesGoDoNothing) {
    saveMovie(QStringLiteral("long.rec"), makeMovie(50, 1000));
    startMovie("long.rec");
    waitForMessages(client, 1);
    for (const char* target : {"", "abc", "50.5", "101", "-1"}) {
        engine->setSeekTarget(QString::fromLatin1(target));
        engine->goOrStopSeek();
        EXPECT_FALSE(engine->isSeeking()) << "target \"" << target << "\"";
    }
}

struct RefusedCase {
    const char* label;
    const char* name;
};

class RefusedMovie : public Playback, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMovie, ClientIsToldTheMovieCannotBePlayedAndIsLetGo) {
    // Every name below but the missing one reaches a playable movie if it is taken as a path.
    QDir(movieFolder).mkdir(QStringLiteral("sub"));
    saveMovie(QStringLiteral("sub/x.rec"), makeMovie(3, 5));
    saveMovie(QStringLiteral("sub\\x.rec"), makeMovie(3, 5)); // one file, a backslash in its name
    saveMovie(QStringLiteral("../outside.rec"), makeMovie(3, 5));
    QFile old(QDir(movieFolder).filePath(QStringLiteral("old.rec")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray::fromHex("020101000000"));
    old.close();

    logIn(client);
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    client.enterGame(QStringLiteral("127.0.0.1"), relayPort(), GetParam().name);
    ASSERT_TRUE(closed.wait(kWaitMs)) << "its way into a game ends here";
    EXPECT_EQ(client.receivedMessages(), QList<QByteArray>{TibiaMsgBox(kInvalidMovieText)});
    EXPECT_FALSE(engine->isPlayingMovie());
    EXPECT_TRUE(state.modes.playbackMode()) << "the next login gets the list again";
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedMovie,
                         ::testing::Values(RefusedCase{"Missing", "missing.rec"},
                                           RefusedCase{"OldFormat", "old.rec"},
                                           RefusedCase{"ParentFolder", "../outside.rec"},
                                           RefusedCase{"SubFolder", "sub/x.rec"},
                                           RefusedCase{"BackslashSubFolder", "sub\\x.rec"},
                                           RefusedCase{"DotDot", ".."}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(Playback, MarkersAreReachedWithNextAndPrevAndListedWithMarks) {
    // 200 seconds of movie at speed 1: only the jumps bring the marked packets within the wait.
    const Movie movie = makeMovie(200, 1000);
    const QList<QByteArray> packets = packetData(movie);
    ASSERT_TRUE(writeMovieWithFacts(QDir(movieFolder).filePath(QStringLiteral("raid.rec")), movie,
                                    factsOf(4, "", {{150000, "boss"}, {60000, "gate"}})));
    startMovie("raid.rec");
    waitForMessages(client, 1);

    client.say("!marks");
    client.say("!next");
    ASSERT_NO_FATAL_FAILURE(waitForPackets(60)); // the packet at 1:00 next
    client.say("!next");
    ASSERT_NO_FATAL_FAILURE(waitForPackets(150));
    client.say("!prev");
    ASSERT_NO_FATAL_FAILURE(waitForPackets(150 + 60)); // from packet 1 again
    EXPECT_EQ(moviePackets().mid(0, 210), packets.mid(0, 150) + packets.mid(0, 60))
        << "every packet on the way, in order, none skipped";

    ASSERT_TRUE(QTest::qWaitFor([&] { return client.receivedTexts().size() >= 4; }, kWaitMs));
    EXPECT_EQ(client.receivedTexts().mid(0, 4),
              (QList<QByteArray>{"Markers: 1. 1:00 gate, 2. 2:30 boss",
                                 "Marker 1 of 2, 1:00: gate.", "Marker 2 of 2, 2:30: boss.",
                                 "Marker 1 of 2, 1:00: gate, from the start."}));
    EXPECT_TRUE(client.isConnected());
}

/// Kinorell attached to a 7.40 client.
class PlaybackInto740 : public Playback {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startEngine(unusedPort(), 5));
        engine->togglePlayback();
    }
};

TEST_F(PlaybackInto740, AMovieOfThe760ClientIsRefusedWithABoxThenTheNextLoginGetsTheList) {
    ASSERT_TRUE(writeMovieWithFacts(QDir(movieFolder).filePath(QStringLiteral("new.rec")),
                                    makeMovie(3, 5), factsOf(7, "7.60")));
    logIn(client);
    QSignalSpy closed(&client, &sim::SimClient::disconnected);
    client.enterGame(QStringLiteral("127.0.0.1"), relayPort(), "new.rec");
    ASSERT_TRUE(closed.wait(kWaitMs)) << "the client is not let go";
    EXPECT_EQ(client.receivedMessages(),
              QList<QByteArray>{TibiaMsgBox(
                  "This movie was recorded with the 7.60 client; this client is 7.40.")})
        << "the box and nothing of the movie";
    EXPECT_FALSE(engine->isPlayingMovie());
    EXPECT_TRUE(state.modes.playbackMode());

    // A movie of its own build plays.
    ASSERT_TRUE(writeMovieWithFacts(QDir(movieFolder).filePath(QStringLiteral("own.rec")),
                                    makeMovie(3, 5), factsOf(5, "7.40")));
    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    logIn(client);
    QSignalSpy closedAgain(&client, &sim::SimClient::disconnected);
    client.enterGame(QStringLiteral("127.0.0.1"), relayPort(), "own.rec");
    ASSERT_NO_FATAL_FAILURE(waitForTheEnd(ended, closedAgain));
    const QList<QByteArray> received = client.receivedMessages();
    EXPECT_EQ(received.mid(received.size() - 3), packetData(makeMovie(3, 5)));
}

} // namespace
} // namespace kinorell::test
