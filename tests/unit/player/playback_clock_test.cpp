// The playback clock on its own, driven by a given "now": a small loop does what the player does
// with each step (send, wait for the wake-up, stop) and writes down what happened when, while the
// test changes the speed, seeks and lets the client read at chosen moments.

#include "movie/movie.h"
#include "player/playback_clock.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using Kind = PlaybackClock::Step::Kind;

/// Something the test does at `at` ms after the first step.
struct Action {
    enum class What {
        Speed,   ///< setSpeed(value)
        Seek,    ///< seekTo(value percent)
        EndSeek, ///< the seek is cancelled
        Read,    ///< the client reads all it holds
    };
    std::uint32_t at;
    What what;
    int value = 0;
};

Action speedAt(std::uint32_t at, int speed) {
    return {at, Action::What::Speed, speed};
}
Action seekAt(std::uint32_t at, int percent) {
    return {at, Action::What::Seek, percent};
}
Action endSeekAt(std::uint32_t at) {
    return {at, Action::What::EndSeek};
}
Action readAt(std::uint32_t at) {
    return {at, Action::What::Read};
}

struct ClockCase {
    const char* name;
    std::vector<std::int32_t> times; ///< the movie's packet times
    int speed;
    std::uint32_t start; ///< the tick count at the first step
    std::vector<Action> actions;
    /// The bytes each packet leaves unread in the client until it reads (0: it reads at once).
    qint64 packetBytes;
    /// What happened, at ms after the first step: "3@1000" packet 3 sent, "seek@", "here@" (a
    /// seek started, or found the movie at its target), "reached@", "paused@", "reader@" (waits
    /// for the client to read), "end@".
    std::vector<std::string> happened;

    friend std::ostream& operator<<(std::ostream& out, const ClockCase& c) { return out << c.name; }
};

/// Plays the case: the steps at the first moment, then at each wake-up the clock asked for and at
/// each action, in time order (an action first when both fall on the same moment).
std::vector<std::string> play(const ClockCase& c) {
    Movie movie;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
        movie.append(c.times[i], QByteArray(1, 'x'));
    }
    PlaybackClock clock(movie);
    clock.setSpeed(c.start, c.speed);
    std::vector<std::string> happened;
    const auto note = [&happened](const char* what, std::uint32_t ms) {
        happened.push_back(what + std::to_string(ms));
    };
    qint64 unread = 0;
    std::optional<std::uint32_t> wakeUp;

    const auto runSteps = [&](std::uint32_t ms) {
        const std::uint32_t now = c.start + ms;
        wakeUp.reset();
        while (happened.size() < 1000) {
            const PlaybackClock::Step step = clock.next(now, unread);
            switch (step.kind) {
            case Kind::Send:
                happened.push_back(std::to_string(step.packet) + "@" + std::to_string(ms));
                clock.sent(now);
                unread += c.packetBytes;
                continue;
            case Kind::SeekReached:
                note("reached@", ms);
                clock.endSeek(now);
                continue;
            case Kind::Wait:
                EXPECT_EQ(step.wakeAt - now, step.waitMs) << "at " << ms;
                EXPECT_GT(step.waitMs, 0) << "at " << ms;
                wakeUp = step.wakeAt - c.start;
                return;
            case Kind::WaitForReader:
                note("reader@", ms);
                return;
            case Kind::Paused:
                note("paused@", ms);
                return;
            case Kind::End:
                note("end@", ms);
                return;
            }
        }
    };

    runSteps(0);
    std::size_t next = 0;
    while (next < c.actions.size() || wakeUp) {
        if (next < c.actions.size() && (!wakeUp || c.actions[next].at <= *wakeUp)) {
            const Action& action = c.actions[next++];
            const std::uint32_t now = c.start + action.at;
            switch (action.what) {
            case Action::What::Speed:
                clock.setSpeed(now, action.value);
                break;
            case Action::What::Seek:
                note(clock.seekTo(now, action.value) == PlaybackClock::Seek::Started ? "seek@"
                                                                                     : "here@",
                     action.at);
                break;
            case Action::What::EndSeek:
                clock.endSeek(now);
                break;
            case Action::What::Read:
                unread = 0;
                break;
            }
            runSteps(action.at);
        } else {
            runSteps(*wakeUp);
        }
    }
    return happened;
}

/// Names a case after its `name` field.
const auto caseName = [](const auto& testCase) {
    return std::string(testCase.param.name);
};

class Clock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Clock, SaysWhatIsDueAndWhenToLookAgain) {
    EXPECT_EQ(play(GetParam()), GetParam().happened);
}

const std::vector<std::int32_t> kShort = {0, 10, 1010, 1020};
const std::vector<std::int32_t> kGap = {0, 0, 1000, 2000};
/// Ten packets 100 ms apart: packet i is next at (i * 10)%.
const std::vector<std::int32_t> kTen = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
constexpr qint64 kHalfTheBuffer = kSeekWriteBufferLimit / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, Clock,
    ::testing::Values(
        // Packets 1 and 2 go together; each later one at its distance from packet 2 divided by
        // the speed, rounded up to a whole millisecond; and the last one is sent too.
        ClockCase{
            "Speed1", kShort, 1, 100000, {}, 0, {"1@0", "2@0", "3@1000", "4@1010", "end@1010"}},
        ClockCase{"Speed2", kShort, 2, 100000, {}, 0, {"1@0", "2@0", "3@500", "4@505", "end@505"}},
        ClockCase{"Speed20", kShort, 20, 100000, {}, 0, {"1@0", "2@0", "3@50", "4@51", "end@51"}},
        ClockCase{"PastTheTopIsTheTop",
                  kShort,
                  25,
                  100000,
                  {},
                  0,
                  {"1@0", "2@0", "3@50", "4@51", "end@51"}},
        // The millisecond counter wraps 300 ms after the first step.
        ClockCase{"AcrossTheWrap",
                  kShort,
                  1,
                  0xFFFFFFFFu - 299,
                  {},
                  0,
                  {"1@0", "2@0", "3@1000", "4@1010", "end@1010"}},
        // Paused from the start: packet 1 goes all the same, packet 2 once there is a speed.
        ClockCase{"Speed0FromTheStart",
                  {0, 5000, 6000},
                  0,
                  100000,
                  {speedAt(10000, 1)},
                  0,
                  {"1@0", "paused@0", "2@10000", "3@11000", "end@11000"}},
        // The 600 ms left before the pause are left after it.
        ClockCase{"PauseAndResume",
                  kGap,
                  1,
                  100000,
                  {speedAt(400, 0), speedAt(60400, 1)},
                  0,
                  {"1@0", "2@0", "paused@400", "3@61000", "4@62000", "end@62000"}},
        // Halfway to packet 3 at speed 1, the other 500 movie ms take 250 ms at speed 2.
        ClockCase{"SpeedChangeMidWait",
                  kGap,
                  1,
                  100000,
                  {speedAt(500, 2)},
                  0,
                  {"1@0", "2@0", "3@750", "4@1250", "end@1250"}},
        // Ahead from 50% to 80% at once, then on at the speed from packet 7's time.
        ClockCase{"ForwardSeek",
                  kTen,
                  1,
                  100000,
                  {seekAt(250, 80)},
                  0,
                  {"1@0", "2@0", "3@100", "4@200", "seek@250", "5@250", "6@250", "7@250",
                   "reached@250", "8@350", "9@450", "10@550", "end@550"}},
        // Back from 70% to 30%: from packet 1 again, then on at the speed from packet 2's time.
        ClockCase{"Rewind",
                  kTen,
                  1,
                  100000,
                  {seekAt(450, 30)},
                  0,
                  {"1@0", "2@0", "3@100", "4@200", "5@300", "6@400", "seek@450", "1@450", "2@450",
                   "reached@450", "3@550", "4@650", "5@750", "6@850", "7@950", "8@1050", "9@1150",
                   "10@1250", "end@1250"}},
        ClockCase{"SeekToWhereTheMovieIs",
                  kTen,
                  1,
                  100000,
                  {seekAt(250, 50)},
                  0,
                  {"1@0", "2@0", "3@100", "4@200", "here@250", "5@300", "6@400", "7@500", "8@600",
                   "9@700", "10@800", "end@800"}},
        // Each packet fills half of what the client may hold unread: two at a time.
        ClockCase{"SeekRunsAsFastAsTheClientReads",
                  kTen,
                  1,
                  100000,
                  {seekAt(50, 90), readAt(60), readAt(70), readAt(80)},
                  kHalfTheBuffer,
                  {"1@0", "2@0", "seek@50", "reader@50", "3@60", "4@60", "reader@60", "5@70",
                   "6@70", "reader@70", "7@80", "8@80", "reached@80", "9@180", "10@280",
                   "end@280"}},
        // A speed set during a seek replaces its run, up to the target.
        ClockCase{"SpeedSetDuringASeek",
                  kTen,
                  1,
                  100000,
                  {seekAt(50, 50), speedAt(60, 1)},
                  kHalfTheBuffer,
                  {"1@0", "2@0", "seek@50", "reader@50", "3@160", "4@260", "reached@260", "5@360",
                   "6@460", "7@560", "8@660", "9@760", "10@860", "end@860"}},
        ClockCase{"CancelledSeek",
                  kTen,
                  1,
                  100000,
                  {seekAt(50, 90), readAt(60), endSeekAt(70)},
                  kHalfTheBuffer,
                  {"1@0", "2@0", "seek@50", "reader@50", "3@60", "4@60", "reader@60", "5@170",
                   "6@270", "7@370", "8@470", "9@570", "10@670", "end@670"}},
        ClockCase{"NoPackets", {}, 1, 100000, {}, 0, {"end@0"}},
        ClockCase{"OnePacket", {7}, 1, 100000, {}, 0, {"1@0", "end@0"}}),
    caseName);

// What the status panel and "!info" read from the clock as a movie goes by.
TEST(ClockPlace, FollowsTheNextPacket) {
    Movie movie;
    for (const std::int32_t time : {0, 59'999, 125'500}) {
        movie.append(time, QByteArray(1, 'x'));
    }
    PlaybackClock clock(movie);
    const auto sendNext = [&clock](std::uint32_t now) {
        ASSERT_EQ(clock.next(now, 0).kind, Kind::Send);
        clock.sent(now);
    };

    MovieProgress progress = clock.progress();
    EXPECT_EQ(progress.packetCount, 3);
    EXPECT_EQ(progress.PlaybackIndex, 1);
    EXPECT_EQ(progress.indexTime, 0);
    EXPECT_EQ(progress.lastTime, 125'500);
    EXPECT_EQ(clock.positionPercent(), 33);
    EXPECT_FALSE(clock.hasStarted());

    sendNext(0);
    EXPECT_TRUE(clock.hasStarted());
    EXPECT_EQ(clock.progress().indexTime, 59'999);
    EXPECT_EQ(clock.shownTime(), 0);

    sendNext(0);
    sendNext(70'000);
    progress = clock.progress();
    EXPECT_EQ(progress.PlaybackIndex, 4);
    EXPECT_EQ(progress.indexTime, 0) << "past the last packet there is no next time";
    EXPECT_EQ(clock.positionPercent(), 100);
    EXPECT_EQ(clock.shownTime(), 125'500);

    clock.restart();
    EXPECT_EQ(clock.nextPacket(), 1);
    EXPECT_FALSE(clock.hasStarted());
}

} // namespace
} // namespace kinorell
