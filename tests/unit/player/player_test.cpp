#include "core/client_messages.h"
#include "core/log.h"
#include "core/modes.h"
#include "core/state.h"
#include "movie/movie_file.h"
#include "movie/movie_in_memory.h"
#include "player/movie_list_reply.h"
#include "player/player.h"
#include "proxy/client_connection.h"
#include "proxy/link.h"
#include "proxy/login_messages.h"
#include "support/hex.h"
#include "support/log_file.h"
#include "support/movie/movies.h"
#include "support/proxy/fake_links.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::FakeClientLink;
using test::hex;

/// The packet bytes a test movie carries: packet i begins with "#i;" so the test can tell which
/// packets arrived, padded to `size` bytes.
QByteArray packetData(int index, qsizetype size) {
    QByteArray data = "#" + QByteArray::number(index) + ";";
    if (data.size() < size) {
        data.append(size - data.size(), 'x');
    }
    return data;
}

/// A game-world login of the long layout (client builds 3 and 4) naming `character`.
QByteArray gameWorldLogin(const QByteArray& character) {
    QByteArray block(12, '\0');
    block[2] = 0x0A;
    block[3] = 0x02;
    block.append(static_cast<char>(character.size())).append('\0').append(character);
    const auto length = static_cast<quint16>(block.size() - 2);
    block[0] = static_cast<char>(length & 0xFF);
    block[1] = static_cast<char>(length >> 8);
    return block;
}

/// Names a parameterised case after its `name` field.
const auto caseName = [](const auto& testCase) {
    return std::string(testCase.param.name);
};

const QByteArray kInvalidMovieBox = TibiaMsgBox(kInvalidMovieText);

class PlayerTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kDefaultStart = 100000;

    PlayerTest()
        : log(dir.path())
        , player(modes, attachedClient, movie, connection, log, dir.path(),
                 [this] { return now += clockStep; }) {
        attachedClient.ClientVersion = 4;
        client.clientConnects();
        // Loads finish at once, inside startMovie, unless a test holds them.
        player.setLoadRunner(
            [this](std::function<MovieLoad()> job, std::function<void(MovieLoad)> done) {
                if (holdLoads) {
                    heldLoads.push_back(
                        [job = std::move(job), done = std::move(done)] { done(job()); });
                } else {
                    done(job());
                }
            });
    }

    /// Writes a movie whose packets were recorded at `times` as `name` in the movie folder.
    void writeMovie(const QString& name, const std::vector<std::int32_t>& times,
                    qsizetype packetSize = 0) {
        Movie written;
        for (std::size_t i = 0; i < times.size(); ++i) {
            written.append(times[i], packetData(static_cast<int>(i + 1), packetSize));
        }
        ASSERT_TRUE(writeMovieFile(QDir(dir.path()).filePath(name), written));
    }

    /// Play, then the client picks `times`' movie; the first tick comes at `start`.
    void playMovie(const std::vector<std::int32_t>& times, qsizetype packetSize = 0,
                   std::uint32_t start = kDefaultStart) {
        writeMovie(QStringLiteral("m.rec"), times, packetSize);
        now = start;
        startTick = start;
        player.togglePlayback();
        player.startMovie(gameWorldLogin("m.rec"));
        ASSERT_TRUE(player.isPlayingMovie());
        ASSERT_TRUE(player.hasPlannedTick());
        player.tick();
    }

    /// Moves the clock to `ms` after the first tick and lets the timer fire.
    void tickAt(std::uint32_t ms) {
        now = startTick + ms;
        player.tick();
    }

    /// The numbers of the movie packets the client received, in order.
    [[nodiscard]] std::vector<int> receivedPackets() const {
        std::vector<int> numbers;
        for (const QByteArray& block : client.sent) {
            if (block.startsWith('#')) {
                numbers.push_back(block.mid(1, block.indexOf(';') - 1).toInt());
            }
        }
        return numbers;
    }

    [[nodiscard]] static std::vector<int> packetsUpTo(int last) {
        std::vector<int> numbers;
        for (int i = 1; i <= last; ++i) {
            numbers.push_back(i);
        }
        return numbers;
    }

    /// Milliseconds from the first tick to the planned wake-up.
    [[nodiscard]] std::uint32_t plannedIn() const { return player.plannedTick() - startTick; }

    /// The pace of the movie: the clock's speed, or "ahead" while a seek runs as fast as the
    /// client reads.
    [[nodiscard]] std::string pace() const {
        return player.clock().isRunningAhead() ? "ahead" : std::to_string(player.clock().speed());
    }

    /// The client closes its connection and the relay tells the player, as the client side does.
    void clientLeaves() {
        client.clientCloses();
        player.clientLeft();
    }

    /// The log's lines so far.
    [[nodiscard]] QByteArray logText() const { return test::readLogFile(dir.path()); }

    QTemporaryDir dir;
    Modes modes;
    AttachedClient attachedClient;
    MovieInMemory movie;
    FakeClientLink client;
    Log log;
    ClientConnection connection{client, log};
    bool holdLoads = false;
    std::vector<std::function<void()>> heldLoads; ///< each reads its movie and hands it back
    std::uint32_t now = kDefaultStart;
    /// How far the clock moves at each reading: 0 stops it, 1 is a busy machine.
    std::uint32_t clockStep = 0;
    std::uint32_t startTick = kDefaultStart;
    Player player;
};

/// Packet times `gap` ms apart, from 0.
std::vector<std::int32_t> evenlySpaced(int count, std::int32_t gap) {
    std::vector<std::int32_t> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        times.push_back(gap * i);
    }
    return times;
}

// --- The playback clock ----------------------------------------------------------------------

struct TimelineCase {
    const char* name;
    int speed;
    std::uint32_t start;
    /// After the first tick, the wake-up is planned this many ms later...
    std::uint32_t firstWakeUp;
    /// ...and at each of these times (ms after the first tick) this many packets have arrived.
    std::vector<std::pair<std::uint32_t, int>> arrivals;

    friend std::ostream& operator<<(std::ostream& out, const TimelineCase& c) {
        return out << c.name;
    }
};

class PlaybackTimeline : public PlayerTest, public ::testing::WithParamInterface<TimelineCase> {};

// Packets recorded at 0, 10, 1010 and 1020 ms: 1 and 2 go together, then each packet is due at
// its recorded distance from packet 2 divided by the speed, and the last one is sent too.
TEST_P(PlaybackTimeline, SendsEachPacketAtItsRecordedTimeDividedByTheSpeed) {
    const TimelineCase& c = GetParam();
    player.setSpeed(c.speed);
    playMovie({0, 10, 1010, 1020}, 0, c.start);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    EXPECT_EQ(plannedIn(), c.firstWakeUp);
    for (const auto& [ms, count] : c.arrivals) {
        tickAt(ms);
        EXPECT_EQ(receivedPackets(), packetsUpTo(count)) << "at " << ms << " ms";
    }
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_TRUE(modes.playbackMode());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackTimeline,
    ::testing::Values(
        TimelineCase{"Speed1", 1, 100000, 1000, {{999, 2}, {1000, 3}, {1009, 3}, {1010, 4}}},
        TimelineCase{"Speed2", 2, 100000, 500, {{499, 2}, {500, 3}, {504, 3}, {505, 4}}},
        // A due time between two milliseconds is rounded up: never early.
        TimelineCase{"Speed20", 20, 100000, 50, {{49, 2}, {50, 3}, {51, 4}}},
        // The millisecond counter wraps 300 ms after the first tick.
        TimelineCase{
            "AcrossTheWrap", 1, 0xFFFFFFFFu - 299, 1000, {{999, 2}, {1000, 3}, {1010, 4}}}),
    caseName);

// The wait is measured from the movie's start, not from the last send: a late tick sends everything
// that has come due, and the packets after it keep their times.
TEST_F(PlayerTest, LateTicksCatchUpAndLatenessDoesNotAddUp) {
    player.setSpeed(20); // one packet per millisecond after packet 2
    playMovie(evenlySpaced(100, 20));

    tickAt(50); // 48 ms late for packet 3
    EXPECT_EQ(receivedPackets(), packetsUpTo(52));
    EXPECT_EQ(plannedIn(), 51u); // packet 53 stays on its own time

    tickAt(97);
    EXPECT_EQ(receivedPackets(), packetsUpTo(99));
    tickAt(98);
    EXPECT_EQ(receivedPackets(), packetsUpTo(100));
    EXPECT_FALSE(player.isPlayingMovie());
}

TEST_F(PlayerTest, SpeedChangeKeepsThePlaceInTheMovie) {
    playMovie({0, 0, 1000, 2000});
    tickAt(500); // halfway to packet 3 at speed 1
    player.setSpeed(2);
    EXPECT_EQ(plannedIn(), 750u); // the other 500 movie ms take 250 ms
    tickAt(749);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    tickAt(750);
    EXPECT_EQ(receivedPackets(), packetsUpTo(3));
    EXPECT_EQ(plannedIn(), 1250u);
}

TEST_F(PlayerTest, PauseHoldsThePlaceAndResumingSendsEveryPacket) {
    playMovie({0, 0, 1000, 2000});
    tickAt(400);
    player.setSpeed(0);
    EXPECT_FALSE(player.hasPlannedTick());
    tickAt(60000); // a stray wake-up during the pause sends nothing
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));

    player.setSpeed(1);
    EXPECT_EQ(plannedIn(), 60600u); // the 600 ms that were left before the pause
    tickAt(60600);
    tickAt(61600);
    EXPECT_EQ(receivedPackets(), packetsUpTo(4));
    EXPECT_FALSE(player.isPlayingMovie());
}

TEST_F(PlayerTest, AtSpeedZeroFromTheStartOnlyPacketOneGoesAndPacketTwoFollowsTheSpeed) {
    player.setSpeed(0);
    playMovie({0, 5000, 6000});
    tickAt(10000);
    EXPECT_EQ(receivedPackets(), packetsUpTo(1));
    player.setSpeed(1);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    EXPECT_EQ(plannedIn(), 11000u);
}

TEST_F(PlayerTest, ControlsUsedBeforeTheFirstTickKeepItPlanned) {
    writeMovie(QStringLiteral("m.rec"), {0, 0});
    player.togglePlayback();
    player.startMovie(gameWorldLogin("m.rec"));
    player.setSpeed(3);
    player.setSeekTarget(QStringLiteral("50"));
    player.goOrStopSeek();
    EXPECT_TRUE(player.hasPlannedTick());
    player.tick();
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
}

struct ShortMovieCase {
    const char* name;
    std::vector<std::int32_t> times;

    friend std::ostream& operator<<(std::ostream& out, const ShortMovieCase& c) {
        return out << c.name;
    }
};

class ShortMovie : public PlayerTest, public ::testing::WithParamInterface<ShortMovieCase> {};

// The first tick of a movie of 0 or 1 packets sends what there is and ends playback, without
// reading past the list.
TEST_P(ShortMovie, PlaysWhatItHasAndEnds) {
    QSignalSpy ended(&player, &Player::playbackEnded);
    playMovie(GetParam().times);
    EXPECT_EQ(receivedPackets(), packetsUpTo(static_cast<int>(GetParam().times.size())));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(modes.playbackMode());
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortMovie,
                         ::testing::Values(ShortMovieCase{"NoPackets", {}},
                                           ShortMovieCase{"OnePacket", {7}}),
                         caseName);

TEST_F(PlayerTest, TheEndOfTheMovieLetsTheClientGoAndWaitsForTheNextLoginInPlaybackMode) {
    QSignalSpy ended(&player, &Player::playbackEnded);
    QSignalSpy mode(&modes, &Modes::playbackModeChanged);
    playMovie({0, 10, 20});
    const int closesBefore = client.closeCount;
    tickAt(10);
    EXPECT_EQ(receivedPackets(), packetsUpTo(3));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(mode.count(), 1) << "only Play changed the mode";
    EXPECT_TRUE(modes.playbackMode());
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_EQ(player.clock().nextPacket(), 1);
    EXPECT_EQ(movie.MoviePackets.packetCount(), 0);
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_EQ(client.closeCount, closesBefore + 1);
    EXPECT_EQ(client.current, LinkState::Listening);
}

TEST_F(PlayerTest, AnotherMovieFollowsOnTheNextLoginWithoutPressingPlayAgain) {
    player.setSpeed(4);
    playMovie({0, 10, 20});
    tickAt(5);
    ASSERT_FALSE(player.isPlayingMovie());
    writeMovie(QStringLiteral("second.rec"), {0, 0, 400});

    client.clientConnects();
    player.answerLogin();
    EXPECT_EQ(client.current, LinkState::Listening);
    client.clientConnects();
    client.sent.clear();
    startTick = now;
    player.startMovie(gameWorldLogin("second.rec"));
    ASSERT_TRUE(player.isPlayingMovie());
    player.tick();
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    EXPECT_EQ(plannedIn(), 100u) << "the slider's speed carries over";
    tickAt(100);
    EXPECT_EQ(receivedPackets(), packetsUpTo(3));
    EXPECT_TRUE(modes.playbackMode());
}

TEST_F(PlayerTest, AClientThatIsGoneWhenAPacketIsDueEndsTheMovie) {
    QSignalSpy ended(&player, &Player::playbackEnded);
    playMovie({0, 0, 100, 200});
    client.current = LinkState::Closing; // the client has closed its side
    tickAt(100);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(modes.playbackMode());
    EXPECT_EQ(movie.MoviePackets.packetCount(), 0);
    EXPECT_EQ(client.current, LinkState::Listening);
}

TEST_F(PlayerTest, AClientThatLeavesDuringAPauseEndsTheMovieAtOnce) {
    QSignalSpy ended(&player, &Player::playbackEnded);
    playMovie({0, 0, 100});
    player.setSpeed(0);
    // The relay has let the link go and listens again; the player leaves it open.
    client.current = LinkState::Listening;
    const int closesBefore = client.closeCount;
    player.clientLeft();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_TRUE(modes.playbackMode());
    EXPECT_EQ(client.current, LinkState::Listening);
    EXPECT_EQ(client.closeCount, closesBefore);
}

TEST_F(PlayerTest, AClientThatLeavesDuringASeekEndsTheSeekAndTheNextMovieStartsAtTheSlidersSpeed) {
    QSignalSpy seeking(&modes, &Modes::seekingChanged);
    player.setSpeed(2);
    playMovie(evenlySpaced(10, 100), 70000); // each packet alone fills the link
    player.setSeekTarget(QStringLiteral("90"));
    player.goOrStopSeek();
    player.tick();
    ASSERT_TRUE(modes.seeking());

    clientLeaves();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(seeking.count(), 2);
    EXPECT_EQ(pace(), "2");

    client.clientConnects();
    client.sent.clear();
    startTick = now;
    player.startMovie(gameWorldLogin("m.rec"));
    player.tick();
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
    EXPECT_EQ(plannedIn(), 50u);
}

TEST_F(PlayerTest, StartingARecordingEndsTheMovieAndListensForARelayedLogin) {
    playMovie({0, 0, 100, 200});
    // As Record does: the player is told, then the recording control empties the movie and starts
    // recording, which ends playback mode.
    player.recordingStarts();
    movie.MoviePackets.clear();
    modes.startRecording();
    EXPECT_FALSE(modes.playbackMode());
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_EQ(client.current, LinkState::Listening);
    tickAt(1000);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
}

// --- Seeking ---------------------------------------------------------------------------------

TEST_F(PlayerTest, SeekRunsAheadToTheTargetThenGoesOnAtTheSlidersSpeed) {
    QSignalSpy seeking(&modes, &Modes::seekingChanged);
    player.setSpeed(2);
    playMovie(evenlySpaced(200, 10));
    player.setSeekTarget(QStringLiteral("50"));
    player.goOrStopSeek();
    EXPECT_TRUE(modes.seeking());
    player.tick();

    // Packets 1 to 99 have gone: with packet 100 next, the movie stands at 50%.
    EXPECT_EQ(receivedPackets(), packetsUpTo(99));
    EXPECT_EQ(player.clock().nextPacket(), 100);
    EXPECT_FALSE(modes.seeking());
    ASSERT_EQ(seeking.count(), 2);
    EXPECT_TRUE(seeking.at(0).at(0).toBool());
    EXPECT_FALSE(seeking.at(1).at(0).toBool());
    EXPECT_EQ(pace(), "2");
    EXPECT_EQ(plannedIn(), 5u); // packet 100 keeps its 10 ms distance from packet 99, at speed 2
}

TEST_F(PlayerTest, SeekSendsOnlyAsFastAsTheClientReadsAndSkipsNothing) {
    playMovie(evenlySpaced(100, 1000), 10000);
    client.clientReads();
    player.setSeekTarget(QStringLiteral("90"));
    player.goOrStopSeek();
    EXPECT_TRUE(modes.seeking());
    player.tick();
    // 10 kB packets: the seventh fills the 64 kB the link may hold.
    EXPECT_EQ(receivedPackets(), packetsUpTo(2 + 7));
    EXPECT_TRUE(modes.seeking());
    EXPECT_FALSE(player.hasPlannedTick());

    while (modes.seeking() && client.pending > 0) {
        client.clientReads();
    }
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(receivedPackets(), packetsUpTo(89));
    EXPECT_EQ(pace(), "1");
}

TEST_F(PlayerTest, StoppingASeekGoesOnAtTheSlidersSpeed) {
    player.setSpeed(4);
    playMovie(evenlySpaced(100, 1000), 30000);
    player.setSeekTarget(QStringLiteral("80"));
    player.goOrStopSeek();
    EXPECT_TRUE(modes.seeking());
    player.tick();
    const auto sent = receivedPackets().size();

    player.goOrStopSeek();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(pace(), "4");
    client.clientReads();
    EXPECT_EQ(receivedPackets().size(), sent); // no longer racing ahead
    EXPECT_EQ(plannedIn(), 250u);              // the next packet, 1000 movie ms on at speed 4
}

TEST_F(PlayerTest, SpeedSetDuringASeekReplacesTheSeekSpeedUntilTheTarget) {
    playMovie(evenlySpaced(10, 100), 70000); // each packet alone fills the link
    client.clientReads();
    player.setSeekTarget(QStringLiteral("50"));
    player.goOrStopSeek();
    EXPECT_TRUE(modes.seeking());
    player.tick();
    EXPECT_EQ(receivedPackets(), packetsUpTo(3));

    player.setSpeed(1);
    EXPECT_TRUE(modes.seeking());
    EXPECT_EQ(pace(), "1");
    EXPECT_EQ(plannedIn(), 100u); // packet 4, 100 movie ms after packet 3
    client.clientReads();
    EXPECT_EQ(receivedPackets(), packetsUpTo(3));
    tickAt(100);
    EXPECT_EQ(receivedPackets(), packetsUpTo(4));
    EXPECT_FALSE(modes.seeking()); // packet 5 is next: 50%
}

// --- Going back ------------------------------------------------------------------------------

TEST_F(PlayerTest, GoBehindTheMovieReplaysFromPacketOneUpToTheTargetThenGoesOnAtTheSlidersSpeed) {
    QSignalSpy seeking(&modes, &Modes::seekingChanged);
    player.setSpeed(2);
    playMovie(evenlySpaced(20, 100));
    tickAt(650); // packets 1 to 15 have gone: 80%
    ASSERT_EQ(player.clock().nextPacket(), 16);

    player.setSeekTarget(QStringLiteral("25"));
    player.goOrStopSeek();
    EXPECT_TRUE(modes.seeking());
    EXPECT_EQ(player.clock().nextPacket(), 1) << "the status panel starts over with the movie";
    player.tick();

    std::vector<int> expected = packetsUpTo(15);
    for (int i = 1; i <= 4; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(receivedPackets(), expected);
    EXPECT_EQ(player.clock().nextPacket(), 5);
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(seeking.count(), 2);
    EXPECT_EQ(pace(), "2");
    EXPECT_EQ(player.plannedTick() - now, 50u) << "packet 5, 100 movie ms after packet 4";
}

TEST_F(PlayerTest, GoingBackSendsOnlyAsFastAsTheClientReads) {
    playMovie(evenlySpaced(100, 1000), 10000);
    client.clientReads();
    player.setSeekTarget(QStringLiteral("30"));
    player.goOrStopSeek();
    player.tick();
    while (modes.seeking() && client.pending > 0) {
        client.clientReads();
    }
    ASSERT_EQ(player.clock().nextPacket(), 30);
    client.clientReads();
    client.sent.clear();

    player.setSeekTarget(QStringLiteral("10"));
    player.goOrStopSeek();
    player.tick();
    // Packet 1 and then as many as fill the 64 kB the link may hold.
    EXPECT_EQ(receivedPackets(), packetsUpTo(7));
    EXPECT_TRUE(modes.seeking());
    while (modes.seeking() && client.pending > 0) {
        client.clientReads();
    }
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(receivedPackets(), packetsUpTo(9));
}

TEST_F(PlayerTest, GoToWhereTheMovieIsChangesNothing) {
    QSignalSpy seeking(&modes, &Modes::seekingChanged);
    playMovie(evenlySpaced(10, 100));
    tickAt(300); // packet 6 is next: 60%
    const auto sent = client.sent.size();
    const std::uint32_t planned = player.plannedTick();
    player.setSeekTarget(QStringLiteral("60"));
    player.goOrStopSeek();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(seeking.count(), 0);
    EXPECT_EQ(client.sent.size(), sent);
    EXPECT_EQ(player.clock().nextPacket(), 6);
    EXPECT_EQ(player.plannedTick(), planned);
}

// --- Commands typed in the game ----------------------------------------------------------------

/// The texts of the status texts the client was sent.
std::vector<QByteArray> answers(const std::vector<QByteArray>& sent) {
    std::vector<QByteArray> texts;
    for (const QByteArray& block : sent) {
        if (block.size() >= 6 && block.mid(2, 2) == QByteArray("\xB4\x10")) {
            texts.push_back(block.mid(6));
        }
    }
    return texts;
}

constexpr char kCommands[] = "Commands: !speed 0-20, !pause, !play, !goto 0-100 (percent), !info";

struct CommandCase {
    const char* name;
    QByteArray said;
    int speed;          ///< the slider's value after the command
    int followedSpeed;  ///< the speed the window is told to show; -1: not told
    std::int32_t index; ///< PlaybackIndex once the command has run
    std::vector<QByteArray> answers;

    friend std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
        return out << c.name;
    }
};

class Command : public PlayerTest, public ::testing::WithParamInterface<CommandCase> {};

// A movie of 100 packets a second apart at speed 2, with packet 40 next (40%, 0:38 shown).
TEST_P(Command, SetsTheSpeedOrThePlaceAndAnswersInTheClient) {
    const CommandCase& c = GetParam();
    player.setSpeed(2);
    playMovie(evenlySpaced(100, 1000));
    tickAt(18500);
    ASSERT_EQ(player.clock().nextPacket(), 40);
    client.sent.clear();
    QSignalSpy followed(&player, &Player::speedChanged);

    player.clientSays(c.said);
    player.tick();

    EXPECT_EQ(player.sliderValue(), c.speed);
    EXPECT_EQ(pace(), std::to_string(c.speed));
    if (c.followedSpeed < 0) {
        EXPECT_EQ(followed.count(), 0);
    } else {
        ASSERT_EQ(followed.count(), 1);
        EXPECT_EQ(followed.at(0).at(0).toInt(), c.followedSpeed);
    }
    EXPECT_EQ(player.clock().nextPacket(), c.index);
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(answers(client.sent), c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Command,
    ::testing::Values(
        CommandCase{"Speed", "!speed 5", 5, 5, 40, {"Speed 5."}},
        CommandCase{"SpeedZero", "!speed 0", 0, 0, 40, {"Speed 0."}},
        CommandCase{"SpeedTop", "!speed 20", 20, 20, 40, {"Speed 20."}},
        CommandCase{"SpeedInCapitals", "!SPEED 3", 3, 3, 40, {"Speed 3."}},
        CommandCase{"SpeedOutOfRange", "!speed 21", 2, -1, 40, {kCommands}},
        CommandCase{"SpeedNotANumber", "!speed fast", 2, -1, 40, {kCommands}},
        CommandCase{"SpeedWithoutANumber", "!speed", 2, -1, 40, {kCommands}},
        CommandCase{"Pause", "!pause", 0, 0, 40, {"Paused. Type !play to go on."}},
        CommandCase{"PlayWhilePlaying", "!play", 2, -1, 40, {"Speed 2."}},
        // Forward: packets up to 80% arrive at once; back: the movie starts over and packets up
        // to 10% arrive again.
        CommandCase{"GotoForward", "!goto 80", 2, -1, 80, {"Fast forward to 80%."}},
        CommandCase{"GotoBack", "!goto 10", 2, -1, 10, {"Back to 10%, from the start."}},
        CommandCase{"GotoStart", "!goto 0", 2, -1, 2, {"Back to 0%, from the start."}},
        CommandCase{"GotoHere", "!goto 40", 2, -1, 40, {"The movie is at 40% already."}},
        CommandCase{"GotoPastTheEnd", "!goto 101", 2, -1, 40, {kCommands}},
        CommandCase{"Info", "!info", 2, -1, 40, {"m.rec 0:38 / 1:39, speed 2"}},
        CommandCase{"Unknown", "!help", 2, -1, 40, {kCommands}},
        CommandCase{"BareMark", "!", 2, -1, 40, {kCommands}},
        CommandCase{"TooManyWords", "!speed 5 6", 2, -1, 40, {kCommands}},
        CommandCase{"NotACommand", "speed 5", 2, -1, 40, {}}),
    caseName);

TEST_F(PlayerTest, PlayAfterAPauseGoesBackToTheSpeedBeforeIt) {
    player.setSpeed(7);
    playMovie(evenlySpaced(100, 1000));
    QSignalSpy followed(&player, &Player::speedChanged);
    player.clientSays("!pause");
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_TRUE(modes.paused());
    player.clientSays("!play");
    EXPECT_FALSE(modes.paused());
    EXPECT_EQ(player.sliderValue(), 7);
    EXPECT_EQ(pace(), "7");

    // A pause from the slider is resumed in the same way.
    player.setSpeed(4);
    player.setSpeed(0);
    player.clientSays("!play");
    EXPECT_EQ(player.sliderValue(), 4);
    ASSERT_EQ(followed.count(), 3);
    EXPECT_EQ(followed.at(2).at(0).toInt(), 4);
}

TEST_F(PlayerTest, AClientThatReadsNothingGetsNoMoreAnswers_butItsCommandsStillWork) {
    playMovie(evenlySpaced(10, 100));
    const auto answers = [this] {
        return std::count_if(client.sent.begin(), client.sent.end(),
                             [](const QByteArray& block) { return !block.startsWith('#'); });
    };
    client.pending = kAnswerBacklogLimit - 1;
    player.clientSays("!info");
    ASSERT_EQ(answers(), 1);

    client.pending = kAnswerBacklogLimit;
    for (int i = 0; i < 1000; ++i) {
        player.clientSays("!info");
    }
    player.clientSays("!speed 7");
    EXPECT_EQ(answers(), 1);
    EXPECT_EQ(player.sliderValue(), 7);

    client.clientReads();
    player.clientSays("!info");
    EXPECT_EQ(answers(), 2);
}

TEST_F(PlayerTest, CommandsAreNotAnsweredWhenNoMovieIsPlaying) {
    player.togglePlayback();
    player.clientSays("!info");
    player.clientSays("!goto 50");
    EXPECT_TRUE(client.sent.empty());
    EXPECT_FALSE(modes.seeking());
}

TEST_F(PlayerTest, ASeekThatEndsWhileTheClockMoves_goesOnAtTheSlidersPace) {
    playMovie(evenlySpaced(100, 1000));
    clockStep = 1; // every reading of the clock a millisecond later
    player.clientSays("!goto 50");
    player.tick();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(receivedPackets(), packetsUpTo(49)) << "packet 50 is a second of movie away";
}

TEST_F(PlayerTest, GotoDuringASeekTakesTheNewTarget) {
    playMovie(evenlySpaced(10, 100), 70000); // each packet alone fills the link
    player.setSeekTarget(QStringLiteral("90"));
    player.goOrStopSeek();
    player.tick();
    client.clientReads();
    ASSERT_TRUE(modes.seeking());
    ASSERT_EQ(player.clock().nextPacket(), 4);

    player.clientSays("!goto 30");
    player.tick();
    EXPECT_TRUE(modes.seeking());
    client.clientReads();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(receivedPackets(), (std::vector<int>{1, 2, 3, 1, 2}));
}

struct IgnoredGoCase {
    const char* name;
    const char* target;
    bool playing;

    friend std::ostream& operator<<(std::ostream& out, const IgnoredGoCase& c) {
        return out << c.name;
    }
};

class IgnoredGo : public PlayerTest, public ::testing::WithParamInterface<IgnoredGoCase> {};

TEST_P(IgnoredGo, ChangesNothing) {
    QSignalSpy seeking(&modes, &Modes::seekingChanged);
    if (GetParam().playing) {
        playMovie(evenlySpaced(100, 1000));
    } else {
        player.togglePlayback(); // Play, but no movie chosen yet
    }
    const auto sent = client.sent.size();
    player.setSeekTarget(QString::fromLatin1(GetParam().target));
    player.goOrStopSeek();
    EXPECT_FALSE(modes.seeking());
    EXPECT_EQ(seeking.count(), 0);
    EXPECT_EQ(pace(), "1");
    EXPECT_EQ(client.sent.size(), sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredGo,
                         ::testing::Values(IgnoredGoCase{"EmptyTarget", "", true},
                                           IgnoredGoCase{"NotANumber", "abc", true},
                                           IgnoredGoCase{"Fraction", "5.5", true},
                                           IgnoredGoCase{"Over100", "101", true},
                                           IgnoredGoCase{"Negative", "-1", true},
                                           IgnoredGoCase{"NoMoviePlaying", "50", false}),
                         caseName);

// --- Loading a movie -------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    QByteArray fileName;
    QByteArray fileBytes; ///< written under fileName when not empty
    bool loads;

    friend std::ostream& operator<<(std::ostream& out, const LoadCase& c) { return out << c.name; }
};

const QByteArray kValidMovie = hex("03 01 01 00 00 00 01 00 00 00 00 00 00 00 AB");

class LoadFileCase : public PlayerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFileCase, LoadsOnlyAValidMovieByAPlainName) {
    const LoadCase& c = GetParam();
    // The movie folder is a sub-folder. Valid movies lie where a name that is not a plain file
    // name could reach: outside the folder, in a folder inside it, and under the name a NUL byte
    // would cut a longer name to.
    const QDir top(dir.path());
    ASSERT_TRUE(top.mkpath(QStringLiteral("movies/a")));
    const QString folder = top.filePath(QStringLiteral("movies"));
    for (const QString& path :
         {top.filePath(QStringLiteral("x.rec")), top.filePath(QStringLiteral("movies/a/b.rec")),
          top.filePath(QStringLiteral("movies/good.rec"))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kValidMovie);
    }
    if (!c.fileBytes.isEmpty()) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(c.fileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.fileBytes);
    }
    Player moviePlayer(modes, attachedClient, movie, connection, log, folder, [] { return 0u; });
    movie.MoviePackets = test::movieOf({{5, "old"}});

    EXPECT_EQ(moviePlayer.LoadFile(c.fileName), c.loads);
    if (c.loads) {
        ASSERT_EQ(movie.MoviePackets.packetCount(), 1);
        EXPECT_EQ(test::dataOf(movie.MoviePackets, 1), hex("AB"));
        EXPECT_TRUE(client.sent.empty());
    } else {
        ASSERT_EQ(movie.MoviePackets.packetCount(), 1);
        EXPECT_EQ(test::dataOf(movie.MoviePackets, 1), "old");
        EXPECT_EQ(client.sent, std::vector<QByteArray>{kInvalidMovieBox});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFileCase,
    ::testing::Values(LoadCase{"Valid", "good.rec", {}, true},
                      LoadCase{"OtherVersion", "v2.rec", hex("02 01 00 00 00 00"), false},
                      LoadCase{"NoMarker", "v3.rec", hex("03 00 00 00 00 00"), false},
                      LoadCase{"CutShort", "cut.rec", hex("03 01 01 00 00 00 05"), false},
                      LoadCase{"Missing", "missing.rec", {}, false},
                      LoadCase{"Empty", "", {}, false},
                      LoadCase{"BackslashClimb", "..\\x.rec", {}, false},
                      LoadCase{"SlashClimb", "../x.rec", {}, false},
                      LoadCase{"SubFolder", "a/b.rec", {}, false},
                      LoadCase{"ParentItself", "..", {}, false},
                      LoadCase{"NulByte", QByteArray("good.rec\0.txt", 13), {}, false}),
    caseName);

TEST_F(PlayerTest, AMovieThatCannotBeLoadedLeavesTheClientConnectedAndWaiting) {
    player.togglePlayback();
    player.startMovie(gameWorldLogin("nothing.rec"));
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_TRUE(modes.playbackMode());
    EXPECT_EQ(client.current, LinkState::Connected);
    EXPECT_EQ(client.sent, std::vector<QByteArray>{kInvalidMovieBox});
}

TEST_F(PlayerTest, AMovieTooLargeToLoadGetsTheMessageAndItsReasonIsLogged) {
    {
        // 16 GiB that cost no disk: a sparse file whose header counts 2^31 - 1 packets.
        QFile file(QDir(dir.path()).filePath(QStringLiteral("huge.rec")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hex("03 01 FF FF FF 7F"));
        ASSERT_TRUE(file.resize(qint64{16} * 1024 * 1024 * 1024));
    }
    movie.MoviePackets = test::movieOf({{5, "old"}});
    player.togglePlayback();
    player.startMovie(gameWorldLogin("huge.rec"));
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_EQ(client.sent, std::vector<QByteArray>{kInvalidMovieBox});
    EXPECT_EQ(test::dataOf(movie.MoviePackets, 1), "old");
    QFile logFile(log.filePath());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(
        "Could not load the movie the client chose: the movie is larger than 2147483648 bytes"));
}

// What the client sees of a load that is overtaken before it finishes: nothing, and the movie it
// would have replaced stays.
struct DroppedLoadCase {
    const char* name;
    std::function<void(Player&, Modes&, FakeClientLink&)> overtake;
    const char* logLine;
};

class DroppedLoad : public PlayerTest, public ::testing::WithParamInterface<DroppedLoadCase> {};

TEST_P(DroppedLoad, NeitherPlaysNorTellsTheClient) {
    writeMovie(QStringLiteral("m.rec"), {0, 100});
    holdLoads = true;
    player.togglePlayback();
    player.startMovie(gameWorldLogin("m.rec"));
    ASSERT_TRUE(player.isLoadingMovie());
    ASSERT_EQ(heldLoads.size(), 1u);
    const auto sent = client.sent.size();

    GetParam().overtake(player, modes, client);
    EXPECT_FALSE(player.isLoadingMovie());
    heldLoads.front()(); // the worker finishes all the same
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_EQ(client.sent.size(), sent);
    EXPECT_TRUE(movie.MoviePackets.isEmpty());
    EXPECT_TRUE(logText().contains(GetParam().logLine)) << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedLoad,
    ::testing::Values(
        DroppedLoadCase{"ClientLeaves",
                        [](Player& p, Modes&, FakeClientLink& link) {
                            link.clientCloses();
                            p.clientLeft();
                        },
                        "The movie that was loading is dropped: its client has gone."},
        DroppedLoadCase{"PlaySwitchedOff",
                        [](Player& p, Modes&, FakeClientLink&) { p.togglePlayback(); },
                        "The movie that was loading is dropped: Play was switched off."},
        DroppedLoadCase{"RecordingStarts",
                        [](Player& p, Modes& m, FakeClientLink&) {
                            p.recordingStarts();
                            m.startRecording();
                        },
                        "The movie that was loading is dropped: a recording started."}),
    caseName);

TEST_F(PlayerTest, ASlowLoadTellsTheClientToWaitThenPlays) {
    writeMovie(QStringLiteral("m.rec"), {0, 100});
    holdLoads = true;
    player.togglePlayback();
    player.startMovie(gameWorldLogin("m.rec"));
    player.startMovie(gameWorldLogin("m.rec")); // a second login while loading starts nothing
    ASSERT_EQ(heldLoads.size(), 1u);
    // The load is held, so the status text comes however busy the machine is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.sent.empty(); }, 10'000));
    EXPECT_EQ(client.sent, std::vector<QByteArray>{Tibia_WriteText(kLoadingMovieText)});

    heldLoads.front()();
    EXPECT_FALSE(player.isLoadingMovie());
    EXPECT_TRUE(player.isPlayingMovie());
    player.tick();
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
}

TEST_F(PlayerTest, AMovieLoadedOnAWorkerThreadPlays) {
    writeMovie(QStringLiteral("m.rec"), {0, 100, 200});
    Player threaded(modes, attachedClient, movie, connection, log, dir.path(),
                    [this] { return now; });
    threaded.togglePlayback();
    threaded.startMovie(gameWorldLogin("m.rec"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return threaded.isPlayingMovie(); }, 10'000));
    EXPECT_EQ(movie.MoviePackets.packetCount(), 3);
}

// Names in the movie folder that are not regular files: reading a FIFO would wait for a writer.
class NotARegularFile : public PlayerTest {
protected:
    void SetUp() override {
        const QDir folder(dir.path());
        writeMovie(QStringLiteral("good.rec"), {0});
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.rec"))).constData(),
                     0600),
            0);
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("pipe.rec")),
                                folder.filePath(QStringLiteral("pipe-link.rec"))));
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"),
                                folder.filePath(QStringLiteral("device.rec"))));
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("good.rec")),
                                folder.filePath(QStringLiteral("good-link.rec"))));
    }
};

TEST_F(NotARegularFile, IsNeitherOfferedNorOpened) {
    player.answerLogin();
    ASSERT_EQ(client.sent.size(), 1u);
    QByteArray expected = BuildMovieListReply({"good-link.rec", "good.rec"}).block;
    protocol::rewriteCharacterList(expected, {{127, 0, 0, 1}, client.listenPort()});
    EXPECT_EQ(test::toHex(client.sent[0]), test::toHex(expected));

    client.clientConnects(); // back for its game
    for (const QByteArray name : {"pipe.rec", "pipe-link.rec", "device.rec"}) {
        client.sent.clear();
        EXPECT_FALSE(player.LoadFile(name)) << name.constData();
        EXPECT_EQ(client.sent, std::vector<QByteArray>{kInvalidMovieBox}) << name.constData();
    }
    EXPECT_TRUE(logText().contains("not a regular file")) << logText().toStdString();
    EXPECT_TRUE(player.LoadFile("good-link.rec"));
}

// --- The playback login and the Play control -------------------------------------------------

TEST_F(PlayerTest, PlaybackLoginOffersTheFoldersMoviesByNameAndSendsTheClientBack) {
    writeMovie(QStringLiteral("b.rec"), {0});
    writeMovie(QStringLiteral("A.rec"), {0});
    writeMovie(QStringLiteral("notes.txt"), {0});
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.rec")));
    client.port = 40000;

    player.answerLogin();

    ASSERT_EQ(client.sent.size(), 1u);
    QByteArray expected = BuildMovieListReply({"A.rec", "b.rec"}).block;
    EXPECT_EQ(protocol::rewriteCharacterList(expected, {{127, 0, 0, 1}, 40000}), 2);
    EXPECT_EQ(test::toHex(client.sent[0]), test::toHex(expected));
    EXPECT_EQ(client.closeCount, 1);
    EXPECT_EQ(client.current, LinkState::Listening);
}

TEST_F(PlayerTest, PlaySwitchesRecordingOffAndStartsAtTheFirstPacket) {
    modes.startRecording();
    modes.enterGame();
    ASSERT_TRUE(modes.capturing());
    QSignalSpy recording(&modes, &Modes::recordingChanged);
    movie.MoviePackets = test::movieOf({{0, "captured"}});
    player.togglePlayback();
    EXPECT_TRUE(modes.playbackMode());
    EXPECT_FALSE(modes.recording());
    EXPECT_FALSE(modes.capturing());
    EXPECT_EQ(player.progress().PlaybackIndex, 1) << "the status panel shows the first packet";
    ASSERT_EQ(recording.count(), 1);
    EXPECT_FALSE(recording.at(0).at(0).toBool());
    EXPECT_EQ(movie.MoviePackets.packetCount(), 1); // nothing saved, nothing thrown away yet
    EXPECT_EQ(client.closeCount, 0);
}

TEST_F(PlayerTest, StopDuringAMovieEndsItAndListensAgain) {
    QSignalSpy ended(&player, &Player::playbackEnded);
    playMovie({0, 0, 100, 200});
    player.togglePlayback();
    EXPECT_FALSE(modes.playbackMode());
    EXPECT_FALSE(player.isPlayingMovie());
    EXPECT_FALSE(player.hasPlannedTick());
    EXPECT_EQ(movie.MoviePackets.packetCount(), 0);
    EXPECT_EQ(client.current, LinkState::Listening);
    EXPECT_EQ(ended.count(), 0); // the user stopped it; it did not end
    tickAt(1000);
    EXPECT_EQ(receivedPackets(), packetsUpTo(2));
}

TEST_F(PlayerTest, PlayTwiceLeavesPlaybackOffTheListEmptyAndTheSocketListening) {
    movie.MoviePackets = test::movieOf({{0, "captured"}});
    player.togglePlayback();
    player.togglePlayback();
    EXPECT_FALSE(modes.playbackMode());
    EXPECT_EQ(movie.MoviePackets.packetCount(), 0);
    EXPECT_EQ(client.current, LinkState::Listening);
}

} // namespace
} // namespace kinorell
