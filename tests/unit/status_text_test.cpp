#include "core/state.h"
#include "core/status_text.h"

#include <gtest/gtest.h>

namespace kinorell {
namespace {

// A movie of `count` packets whose packet i was captured at `times[i - 1]`, or at i seconds.
Movie movieOf(int count, std::vector<std::int32_t> times = {}) {
    Movie movie;
    for (int i = 1; i <= count; ++i) {
        const std::int32_t time = i <= static_cast<int>(times.size()) ? times[i - 1] : i * 1000;
        movie.append(time, QByteArray(1, 'x'));
    }
    return movie;
}

TEST(StatusText, FirstTickAfterStartUpShowsEverythingOff) {
    const State state;
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_EQ(texts.Label2, QStringLiteral("Recording: Disactivated"));
    EXPECT_EQ(texts.Label3, QStringLiteral("Playing: Disactivated"));
    EXPECT_EQ(texts.Label4, QStringLiteral("Current Time:"));
    EXPECT_EQ(texts.Label5, QStringLiteral("Total Time:"));
    EXPECT_EQ(texts.Label7, QStringLiteral("Memory Injection: Disactivated"));
    EXPECT_EQ(texts.Label8, QStringLiteral("Speed 0-20:"));
    EXPECT_EQ(texts.progress, 0.0);
    EXPECT_EQ(texts.Label6, QStringLiteral("0%"));
}

TEST(StatusText, RedirectedClientShowsMemoryInjectionActivated) {
    EXPECT_EQ(statusTexts(State(), true).Label7, QStringLiteral("Memory Injection: Activated"));
}

TEST(StatusText, RecordBeforeTheGameShowsZeroTimes) {
    State state;
    state.Recording = true;
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_EQ(texts.Label2, QStringLiteral("Recording: Activated"));
    EXPECT_EQ(texts.Label4, QStringLiteral("Current Time: 0 mins and 0 secs."));
    EXPECT_EQ(texts.Label5, QStringLiteral("Total Time: 0 mins and 0 secs."));
    EXPECT_EQ(texts.Label6, QStringLiteral("0%"));
}

TEST(StatusText, RecordingShowsTheNewestPacketAsCurrentAndTotalTime) {
    State state;
    state.Recording = true;
    // 62 min 5.999 s: both numbers are truncated, never rounded.
    state.MoviePackets = movieOf(3, {0, 125'500, 3'725'999});
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_EQ(texts.Label4, QStringLiteral("Current Time: 62 mins and 5 secs."));
    EXPECT_EQ(texts.Label5, QStringLiteral("Total Time: 62 mins and 5 secs."));
}

TEST(StatusText, PlayModeShowsTheNextPacketsTimeAndTheMoviesLength) {
    State state;
    state.PlaybackMode = true;
    state.MoviePackets = movieOf(3, {0, 59'999, 125'500});
    state.PlaybackIndex = 2;
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_EQ(texts.Label3, QStringLiteral("Playing: Activated"));
    EXPECT_EQ(texts.Label4, QStringLiteral("Current Time: 0 mins and 59 secs."));
    EXPECT_EQ(texts.Label5, QStringLiteral("Total Time: 2 mins and 5 secs."));

    state.PlaybackIndex = 4; // past the end: no current time, the total stays
    EXPECT_EQ(statusTexts(state, false).Label4, QStringLiteral("Current Time:"));
}

TEST(StatusText, LeavingPlayModeDropsTheTimesAndTheBar) {
    State state;
    state.MoviePackets = movieOf(10);
    state.PlaybackIndex = 5;
    state.PlaybackMode = false;
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_EQ(texts.Label4, QStringLiteral("Current Time:"));
    EXPECT_EQ(texts.Label5, QStringLiteral("Total Time:"));
    EXPECT_EQ(texts.progress, 0.0);
    EXPECT_EQ(texts.Label6, QStringLiteral("0%"));
}

struct ProgressCase {
    const char* what;
    int packets;
    std::int32_t index;
    double progress;
    const char* percent;
};

class StatusProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(StatusProgress, BarAndPercentageFollowThePlaybackIndex) {
    const ProgressCase& c = GetParam();
    State state;
    state.PlaybackMode = true;
    state.MoviePackets = movieOf(c.packets);
    state.PlaybackIndex = c.index;
    const StatusTexts texts = statusTexts(state, false);
    EXPECT_DOUBLE_EQ(texts.progress, c.progress) << c.what;
    EXPECT_EQ(texts.Label6, QString::fromLatin1(c.percent)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusProgress,
    ::testing::Values(ProgressCase{"half way", 10, 5, 0.5, "50%"},
                      ProgressCase{"at the end", 10, 10, 1.0, "100%"},
                      ProgressCase{"a third, truncated", 3, 1, 1.0 / 3, "33%"},
                      ProgressCase{"whole percent without float error", 100, 29, 0.29, "29%"},
                      ProgressCase{"past the last packet stays full", 4, 5, 1.0, "100%"},
                      ProgressCase{"play mode before a movie is loaded", 0, 1, 0.0, "0%"}));

} // namespace
} // namespace kinorell
