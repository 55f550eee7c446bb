// How long the library window takes to show a folder of movies, measured against plain reads of
// the same files in the same run.
//
// Writes --movies movies (default 1,000; half of them with facts in a trailer, half without, so
// that those are scanned) of --packets packets each (default 2,000: about 320 KB and 7 minutes of
// play) into --folder (default: a temporary folder beside the program, on a real disk), pushes them
// out of the page cache, then:
//
// 1. first opening: the library window on a fresh model, until every movie has its row;
// 2. the longest the event loop waited meanwhile (a 5 ms timer's largest gap): the window stays
//    usable;
// 3. second opening: the window closed and opened again on the same model (what a user sees), and
//    the look at the folder it then makes (every summary from the cache);
// 4. baselines, each after the files were pushed out of the page cache again: the folder listed
//    with sizes and times, and every file read whole.
//
// Target: the first opening under 1 s for 1,000 movies.

#include "bench_support.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "ui/library_actions.h"
#include "ui/movie_library_model.h"
#include "ui/movies_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace {

using Clock = std::chrono::steady_clock;
using kinorell::bench::giveUp;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

kinorell::Movie sampleMovie(int packets, std::mt19937& random) {
    std::uniform_int_distribution<int> size(20, 300);
    std::uniform_int_distribution<int> gap(0, 400);
    kinorell::Movie movie;
    std::int32_t time = 0;
    for (int i = 0; i < packets; ++i) {
        movie.append(time, QByteArray(size(random), char(i)));
        time += gap(random);
    }
    return movie;
}

/// Writes the folder's movies and returns their paths.
QStringList writeMovies(const QString& folder, int count, int packets) {
    std::mt19937 random(7171);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const kinorell::Movie movie = sampleMovie(packets, random);
        QByteArray bytes = kinorell::serializeMovie(movie);
        if (i % 2 == 0) {
            kinorell::MovieFacts facts;
            facts.clientBuild = 7;
            facts.clientVersion = "7.60";
            facts.loginHost = "login.example.org";
            facts.loginPort = 7171;
            facts.world = "Antica";
            facts.character = "Player " + QByteArray::number(i);
            facts.startedAtUtcMs = 1'797'000'000'000 + i * 3'600'000LL;
            facts.duration = movie.lastTime();
            facts.packetCount = movie.packetCount();
            facts.markers = {{movie.lastTime() / 2, "middle"}};
            bytes += kinorell::encodeMovieTrailer(facts);
        }
        const QString path =
            QDir(folder).filePath(QStringLiteral("movie %1.rec").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            giveUp("cannot write the movies");
        }
        paths << path;
    }
    return paths;
}

/// Pushes the files out of the page cache, so that the next read comes from the disk.
void forget(const QStringList& paths) {
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

/// Runs the event loop until `done` holds; returns the largest gap between ticks of a 5 ms timer.
template <typename Done>
double runUntil(Done done) {
    double longest = 0;
    auto last = Clock::now();
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
    });
    tick.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return std::max(longest, msSince(last));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        kinorell::bench::folderOption("movies"),
        {QStringLiteral("movies"), QStringLiteral("How many movies (default 1000)."),
         QStringLiteral("n"), QStringLiteral("1000")},
        {QStringLiteral("packets"), QStringLiteral("Packets per movie (default 2000)."),
         QStringLiteral("n"), QStringLiteral("2000")},
    });
    parser.process(app);
    const int count = std::max(2, parser.value(QStringLiteral("movies")).toInt());
    const int packets = std::max(1, parser.value(QStringLiteral("packets")).toInt());

    const kinorell::bench::ScratchFolder scratch(parser);
    const QString& folder = scratch.path();
    const QStringList paths = writeMovies(folder, count, packets);
    qint64 bytes = 0;
    for (const QString& path : paths) {
        bytes += QFileInfo(path).size();
    }
    std::printf("%d movies (half with facts), %d packets each, %.1f MB in %s\n", count, packets,
                double(bytes) / 1e6, qPrintable(folder));

    const kinorell::LibraryActions actions;
    forget(paths);
    auto start = Clock::now();
    kinorell::MovieLibraryModel model(folder);
    auto window = std::make_unique<kinorell::frmMovies>(model, actions);
    window->show();
    const double blocked = runUntil([&] { return !model.isScanning(); });
    const double first = msSince(start);
    if (window->proxy->rowCount() != count) {
        giveUp("the window does not show every movie");
    }
    std::printf("first opening:        %8.1f ms until every movie has its row (target < 1000)\n",
                first);
    std::printf("event loop held:      %8.1f ms at most meanwhile\n", blocked);

    window.reset();
    start = Clock::now();
    window = std::make_unique<kinorell::frmMovies>(model, actions);
    window->show();
    const double again = msSince(start);
    const int shownAtOnce = window->proxy->rowCount();
    start = Clock::now();
    model.refresh();
    runUntil([&] { return !model.isScanning(); });
    const double relook = msSince(start);
    std::printf("second opening:       %8.1f ms, %d rows at once; its look at the folder %.1f ms\n",
                again, shownAtOnce, relook);

    forget(paths);
    start = Clock::now();
    qint64 listed = 0;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList({QStringLiteral("*.rec")}, QDir::Files)) {
        listed += info.size() + info.lastModified().toMSecsSinceEpoch() % 2;
    }
    const double listing = msSince(start);
    forget(paths);
    start = Clock::now();
    qint64 read = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            read += file.readAll().size();
        }
    }
    const double whole = msSince(start);
    std::printf("baseline, listing:    %8.1f ms (%lld)\n", listing,
                static_cast<long long>(listed % 10));
    std::printf("baseline, read whole: %8.1f ms (%lld bytes)\n", whole,
                static_cast<long long>(read));
    std::printf("first opening / read whole: %.2f\n", first / whole);
    return 0;
}
