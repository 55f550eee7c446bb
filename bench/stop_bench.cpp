// What Stop costs on the event loop, for a short and a long movie side by side.
//
// A recorder captures a game of one minute and one of `--hours` (default 10) simulated hours at
// `--rate` packets a second (default 20, 10 to 400 bytes each), journaled as in the program, and
// then Stop is pressed. Printed for each: the time Stop held the event loop (the click itself,
// then the save's result when it came back), the time until the movie was saved (the work on the
// worker thread: the journal's last count, its trailer, its sync and its rename), and the long
// movie's figures over the short one's. The same again without a journal (a movie saved from
// memory, on the worker as well).
//
// The movies are written to --folder (default: a temporary folder beside the program, so that
// they are on a real disk rather than in memory).

#include "core/modes.h"
#include "core/settings.h"
#include "movie/background_runner.h"
#include "movie/movie_in_memory.h"
#include "recorder/recording_control.h"
#include "sim_bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

using namespace kinorell;
using kinorell::bench::giveUp;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StopFigures {
    double megabytes = 0;
    double clickMs = 0;  ///< toggleRecording() at Stop, on the event loop
    double resultMs = 0; ///< the save's result, on the event loop
    double savedMs = 0;  ///< from the click until the movie was saved
};

StopFigures measureStop(const QString& folder, const QString& name, int seconds, int rate,
                        bool journaled) {
    test::AnsweringPrompter prompter = bench::benchPrompter();
    std::uint32_t now = 0;
    const Settings settings;
    Modes modes;
    MovieInMemory movie;
    Recorder recorder(modes, settings, movie, prompter, folder, [&now] { return now; });
    recorder.setMovieFileName(name);

    double resultMs = 0;
    QObject context;
    const BackgroundRunner pool = threadPoolRunner(&context);
    recorder.setBackgroundRunner([&](std::function<void()> job, std::function<void()> done) {
        pool(std::move(job), [done = std::move(done), &resultMs] {
            const auto start = Clock::now();
            done();
            resultMs += millisecondsSince(start);
        });
    });
    if (journaled) {
        recorder.protectWithJournal({});
    }
    bool saved = false;
    QObject::connect(&recorder, &Recorder::movieSaved, [&saved] { saved = true; });

    recorder.toggleRecording();
    modes.enterGame();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(10, 400);
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < rate; ++i) {
            now += std::uint32_t(1000 / rate);
            QByteArray block(size(random), char('a' + i % 26));
            recorder.capture(block);
        }
        // The flush timer's turn, once a simulated minute here: what is measured is Stop.
        if (journaled && second % 60 == 59) {
            recorder.flushJournal();
            QCoreApplication::processEvents();
        }
    }
    // What the last turns of the event loop had queued, as in the program before the click.
    QCoreApplication::processEvents();

    StopFigures figures;
    figures.megabytes = double(movie.MoviePackets.records().size()) / 1e6;
    resultMs = 0; // the flushes' results are not Stop's
    const auto start = Clock::now();
    recorder.toggleRecording();
    figures.clickMs = millisecondsSince(start);
    if (!bench::serveUntil([&saved] { return saved; }, 600000)) {
        giveUp("the movie was not saved");
    }
    figures.savedMs = millisecondsSince(start);
    figures.resultMs = resultMs;
    if (!QFileInfo::exists(QDir(folder).filePath(name + QStringLiteral(".rec")))) {
        giveUp("no movie on the disk");
    }
    return figures;
}

void printPair(const char* what, const StopFigures& shortOne, const StopFigures& longOne) {
    std::printf("%s\n", what);
    std::printf("  %-10s %10s %14s %14s %14s\n", "movie", "MB", "click ms", "result ms",
                "saved after ms");
    const auto row = [](const char* name, const StopFigures& f) {
        std::printf("  %-10s %10.1f %14.3f %14.3f %14.1f\n", name, f.megabytes, f.clickMs,
                    f.resultMs, f.savedMs);
    };
    row("1 minute", shortOne);
    row("long", longOne);
    std::printf("  long / 1 minute: size %.0f, event loop held %.2f, saved after %.2f\n\n",
                longOne.megabytes / shortOne.megabytes,
                (longOne.clickMs + longOne.resultMs) / (shortOne.clickMs + shortOne.resultMs),
                longOne.savedMs / shortOne.savedMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        kinorell::bench::folderOption("movies"),
        {QStringLiteral("hours"), QStringLiteral("Length of the long movie (default 10)."),
         QStringLiteral("n"), QStringLiteral("10")},
        {QStringLiteral("rate"), QStringLiteral("Packets a second (default 20)."),
         QStringLiteral("n"), QStringLiteral("20")},
    });
    parser.process(app);
    const int hours = std::clamp(parser.value(QStringLiteral("hours")).toInt(), 1, 24);
    const int rate = std::clamp(parser.value(QStringLiteral("rate")).toInt(), 1, 1000);

    const kinorell::bench::ScratchFolder scratch(parser);
    const QString& folder = scratch.path();
    std::printf("Stop after a recording of 1 minute and of %d hours, %d packets/s.\n\n", hours,
                rate);
    for (const bool journaled : {true, false}) {
        const QString kind = journaled ? QStringLiteral("journal") : QStringLiteral("memory");
        const StopFigures shortOne =
            measureStop(folder, kind + QStringLiteral(" short"), 60, rate, journaled);
        const StopFigures longOne =
            measureStop(folder, kind + QStringLiteral(" long"), hours * 3600, rate, journaled);
        printPair(journaled ? "The journal becomes the movie:" : "Saved from memory (no journal):",
                  shortOne, longOne);
        // The long movies are big: one at a time on the disk.
        QFile::remove(QDir(folder).filePath(kind + QStringLiteral(" long.rec")));
    }
    return 0;
}
