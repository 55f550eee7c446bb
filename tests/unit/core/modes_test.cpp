// Every transition of the modes from every mode it can start in: what it switches on and off, and
// which changes it announces, in order.

#include "core/modes.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

void pause(Modes& modes) {
    modes.setPaused(true);
}

void resume(Modes& modes) {
    modes.setPaused(false);
}

struct Transition {
    const char* name;
    std::function<void(Modes&)> run;
};

const std::vector<Transition> kTransitions = {
    {"startRecording", &Modes::startRecording},
    {"enterGame", &Modes::enterGame},
    {"stopRecording", &Modes::stopRecording},
    {"startPlayback", &Modes::startPlayback},
    {"stopPlayback", &Modes::stopPlayback},
    {"startSeeking", &Modes::startSeeking},
    {"endSeeking", &Modes::endSeeking},
    {"pause", pause},
    {"resume", resume},
};

/// The modes a user can be in, each reached through transitions.
struct Start {
    const char* name;
    std::vector<const char*> path;
};

const std::vector<Start> kStarts = {
    {"idle", {}},
    {"recording", {"startRecording"}},
    {"capturing", {"startRecording", "enterGame"}},
    {"playing", {"startPlayback"}},
    {"seeking", {"startPlayback", "startSeeking"}},
    {"paused", {"pause"}},
    {"paused while playing", {"pause", "startPlayback"}},
};

/// Flags as a short text: P(layback) R(ecording) C(apturing) S(eeking) Z (paused), '-' for off.
std::string text(const ModeFlags& f) {
    return std::string() + (f.PlaybackMode ? 'P' : '-') + (f.Recording ? 'R' : '-') +
           (f.Capturing ? 'C' : '-') + (f.Seeking ? 'S' : '-') + (f.Paused ? 'Z' : '-');
}

struct Row {
    const char* start;
    const char* transition;
    const char* after;
    /// The signals, in order: "seek+", "play-", "rec+", ...
    std::vector<std::string> announced;
};

// clang-format off
const std::vector<Row> kTable = {
    // start                  transition        after    announced
    {"idle",                 "startRecording", "-R---", {"rec+"}},
    {"idle",                 "enterGame",      "-----", {}},
    {"idle",                 "stopRecording",  "-----", {}},
    {"idle",                 "startPlayback",  "P----", {"play+"}},
    {"idle",                 "stopPlayback",   "-----", {}},
    {"idle",                 "startSeeking",   "-----", {}},
    {"idle",                 "endSeeking",     "-----", {}},
    {"idle",                 "pause",          "----Z", {}},
    {"idle",                 "resume",         "-----", {}},

    {"recording",            "startRecording", "-R---", {}},
    {"recording",            "enterGame",      "-RC--", {}},
    {"recording",            "stopRecording",  "-----", {"rec-"}},
    {"recording",            "startPlayback",  "P----", {"play+", "rec-"}},
    {"recording",            "stopPlayback",   "-R---", {}},
    {"recording",            "startSeeking",   "-R---", {}},
    {"recording",            "endSeeking",     "-R---", {}},
    {"recording",            "pause",          "-R--Z", {}},
    {"recording",            "resume",         "-R---", {}},

    {"capturing",            "startRecording", "-RC--", {}},
    {"capturing",            "enterGame",      "-RC--", {}},
    {"capturing",            "stopRecording",  "-----", {"rec-"}},
    {"capturing",            "startPlayback",  "P----", {"play+", "rec-"}},
    {"capturing",            "stopPlayback",   "-RC--", {}},
    {"capturing",            "startSeeking",   "-RC--", {}},
    {"capturing",            "endSeeking",     "-RC--", {}},
    {"capturing",            "pause",          "-RC-Z", {}},
    {"capturing",            "resume",         "-RC--", {}},

    {"playing",              "startRecording", "-R---", {"play-", "rec+"}},
    {"playing",              "enterGame",      "P----", {}},
    {"playing",              "stopRecording",  "P----", {}},
    {"playing",              "startPlayback",  "P----", {}},
    {"playing",              "stopPlayback",   "-----", {"play-"}},
    {"playing",              "startSeeking",   "P--S-", {"seek+"}},
    {"playing",              "endSeeking",     "P----", {}},
    {"playing",              "pause",          "P---Z", {}},
    {"playing",              "resume",         "P----", {}},

    {"seeking",              "startRecording", "-R---", {"seek-", "play-", "rec+"}},
    {"seeking",              "enterGame",      "P--S-", {}},
    {"seeking",              "stopRecording",  "P--S-", {}},
    {"seeking",              "startPlayback",  "P--S-", {}},
    {"seeking",              "stopPlayback",   "-----", {"seek-", "play-"}},
    {"seeking",              "startSeeking",   "P--S-", {}},
    {"seeking",              "endSeeking",     "P----", {"seek-"}},
    {"seeking",              "pause",          "P--SZ", {}},
    {"seeking",              "resume",         "P--S-", {}},

    {"paused",               "startRecording", "-R--Z", {"rec+"}},
    {"paused",               "startPlayback",  "P---Z", {"play+"}},
    {"paused",               "resume",         "-----", {}},

    {"paused while playing", "startRecording", "-R--Z", {"play-", "rec+"}},
    {"paused while playing", "startSeeking",   "P--SZ", {"seek+"}},
    {"paused while playing", "stopPlayback",   "----Z", {"play-"}},
    {"paused while playing", "resume",         "P----", {}},
};
// clang-format on

template <typename T>
const T& named(const std::vector<T>& list, const char* name) {
    for (const T& item : list) {
        if (std::string(item.name) == name) {
            return item;
        }
    }
    throw std::invalid_argument(name);
}

TEST(Modes, EveryTransitionFromEveryModeSwitchesAndAnnouncesWhatTheTableSays) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(std::string(row.start) + " -> " + row.transition);
        Modes modes;
        for (const char* step : named(kStarts, row.start).path) {
            named(kTransitions, step).run(modes);
        }
        std::vector<std::string> announced;
        // Each receiver sees the flags as they are after the whole transition.
        std::vector<std::string> seen;
        const auto note = [&](const char* what, bool on) {
            announced.push_back(std::string(what) + (on ? '+' : '-'));
            seen.push_back(text(modes.flags()));
        };
        QObject::connect(&modes, &Modes::seekingChanged, [&](bool on) { note("seek", on); });
        QObject::connect(&modes, &Modes::playbackModeChanged, [&](bool on) { note("play", on); });
        QObject::connect(&modes, &Modes::recordingChanged, [&](bool on) { note("rec", on); });

        named(kTransitions, row.transition).run(modes);

        EXPECT_EQ(text(modes.flags()), row.after);
        EXPECT_EQ(announced, row.announced);
        for (const std::string& flags : seen) {
            EXPECT_EQ(flags, row.after);
        }
    }
}

TEST(Modes, TheTableCoversEveryTransitionFromEveryActiveMode) {
    for (const char* start : {"idle", "recording", "capturing", "playing", "seeking"}) {
        for (const Transition& transition : kTransitions) {
            const bool listed = std::any_of(kTable.begin(), kTable.end(), [&](const Row& row) {
                return std::string(row.start) == start &&
                       std::string(row.transition) == transition.name;
            });
            EXPECT_TRUE(listed) << start << " -> " << transition.name;
        }
    }
}

} // namespace
} // namespace kinorell
