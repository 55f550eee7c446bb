#include "core/modes.h"
#include "core/status_text.h"

#include <gtest/gtest.h>

namespace kinorell {
namespace {

/// Where a movie of `count` packets stands with packet `index` next, packet i captured at i
/// seconds (the placeholder 0 at 0).
MovieProgress progressOf(std::int32_t count, std::int32_t index) {
    MovieProgress progress;
    progress.packetCount = count;
    progress.PlaybackIndex = index;
    progress.indexTime = index >= 0 && index <= count ? index * 1000 : 0;
    progress.lastTime = count * 1000;
    return progress;
}

// The panel's texts for the modes and the movie as they stand.
StatusTexts textsOf(const Modes& modes, const MovieProgress& movie = {}, bool redirected = false) {
    return statusTexts(modes.flags(), movie, redirected);
}

TEST(StatusText, FirstTickAfterStartUpShowsEverythingOff) {
    const Modes modes;
    const StatusTexts texts = textsOf(modes);
    EXPECT_EQ(texts.recording, QStringLiteral("Recording: Disactivated"));
    EXPECT_EQ(texts.playing, QStringLiteral("Playing: Disactivated"));
    EXPECT_EQ(texts.currentTime, QStringLiteral("Current Time:"));
    EXPECT_EQ(texts.totalTime, QStringLiteral("Total Time:"));
    EXPECT_EQ(texts.memoryInjection, QStringLiteral("Memory Injection: Disactivated"));
    EXPECT_EQ(texts.speed, QStringLiteral("Speed 0-20:"));
    EXPECT_EQ(texts.progress, 0.0);
    EXPECT_EQ(texts.percent, QStringLiteral("0%"));
}

TEST(StatusText, RedirectedClientShowsMemoryInjectionActivated) {
    EXPECT_EQ(textsOf(Modes(), {}, true).memoryInjection,
              QStringLiteral("Memory Injection: Activated"));
}

TEST(StatusText, RecordBeforeTheGameShowsZeroTimes) {
    Modes modes;
    modes.startRecording();
    const StatusTexts texts = textsOf(modes);
    EXPECT_EQ(texts.recording, QStringLiteral("Recording: Activated"));
    EXPECT_EQ(texts.currentTime, QStringLiteral("Current Time: 0 mins and 0 secs."));
    EXPECT_EQ(texts.totalTime, QStringLiteral("Total Time: 0 mins and 0 secs."));
    EXPECT_EQ(texts.percent, QStringLiteral("0%"));
}

TEST(StatusText, RecordingShowsTheNewestPacketAsCurrentAndTotalTime) {
    Modes modes;
    modes.startRecording();
    modes.enterGame();
    // 62 min 5.999 s: both numbers are truncated, never rounded.
    MovieProgress movie;
    movie.packetCount = 3;
    movie.lastTime = 3'725'999;
    const StatusTexts texts = textsOf(modes, movie);
    EXPECT_EQ(texts.currentTime, QStringLiteral("Current Time: 62 mins and 5 secs."));
    EXPECT_EQ(texts.totalTime, QStringLiteral("Total Time: 62 mins and 5 secs."));
}

TEST(StatusText, PlayModeShowsTheNextPacketsTimeAndTheMoviesLength) {
    Modes modes;
    modes.startPlayback();
    MovieProgress movie;
    movie.packetCount = 3;
    movie.PlaybackIndex = 2;
    movie.indexTime = 59'999;
    movie.lastTime = 125'500;
    const StatusTexts texts = textsOf(modes, movie);
    EXPECT_EQ(texts.playing, QStringLiteral("Playing: Activated"));
    EXPECT_EQ(texts.currentTime, QStringLiteral("Current Time: 0 mins and 59 secs."));
    EXPECT_EQ(texts.totalTime, QStringLiteral("Total Time: 2 mins and 5 secs."));

    movie.PlaybackIndex = 4; // past the end: no current time, the total stays
    movie.indexTime = 0;
    EXPECT_EQ(textsOf(modes, movie).currentTime, QStringLiteral("Current Time:"));
    EXPECT_EQ(textsOf(modes, movie).totalTime, QStringLiteral("Total Time: 2 mins and 5 secs."));
}

TEST(StatusText, LeavingPlayModeDropsTheTimesAndTheBar) {
    Modes modes;
    modes.startPlayback();
    modes.stopPlayback();
    const StatusTexts texts = textsOf(modes, progressOf(10, 5));
    EXPECT_EQ(texts.currentTime, QStringLiteral("Current Time:"));
    EXPECT_EQ(texts.totalTime, QStringLiteral("Total Time:"));
    EXPECT_EQ(texts.progress, 0.0);
    EXPECT_EQ(texts.percent, QStringLiteral("0%"));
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
    Modes modes;
    modes.startPlayback();
    const StatusTexts texts = textsOf(modes, progressOf(c.packets, c.index));
    EXPECT_DOUBLE_EQ(texts.progress, c.progress) << c.what;
    EXPECT_EQ(texts.percent, QString::fromLatin1(c.percent)) << c.what;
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
