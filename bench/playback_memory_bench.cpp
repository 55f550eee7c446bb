// What playing a large movie to a client that reads nothing costs in memory: the process's peak
// resident size before the movie is loaded, once it is loaded, and after the player has had the
// time to send all of it at speed 20 with a few "!goto 0" in between. Kinorell holds the movie in
// memory once; what it has sent and the client has not read stays bounded, whatever the speed.

#include "movie/movie_file.h"
#include "sim/messages.h"
#include "sim_bench_support.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace kinorell::bench {
namespace {

/// The process's peak resident size in MiB (VmHWM), or -1 where the system does not say.
double peakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return -1;
}

/// Starts the peak over from what the process holds now (Linux: "5" into clear_refs), so that
/// writing the movie file does not count.
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

/// A movie of `megabytes` MiB: packets of 8 KiB, 10 ms apart.
Movie bigMovie(int megabytes) {
    Movie movie;
    const int packets = megabytes * 128;
    const QByteArray body(8190, 'x');
    for (int i = 0; i < packets; ++i) {
        movie.append(i * 10, sim::frame(body));
    }
    return movie;
}

/// Connects to Kinorell, sends `first`, and reads nothing more than `readLimit` bytes.
std::unique_ptr<QTcpSocket> connectClient(std::uint16_t port, const QByteArray& first,
                                          qint64 readLimit) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->setReadBufferSize(readLimit);
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!serveUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; })) {
        giveUp("cannot connect to Kinorell");
    }
    socket->write(first);
    return socket;
}

} // namespace
} // namespace kinorell::bench

int main(int argc, char** argv) {
    using namespace kinorell;
    using namespace kinorell::bench;
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 200;

    QTemporaryDir folder;
    {
        const Movie movie = bigMovie(megabytes);
        QString error;
        if (!writeMovieFile(QDir(folder.path()).filePath(QStringLiteral("big.rec")), movie,
                            &error)) {
            giveUp("cannot write the movie");
        }
    }
    resetPeak();
    EngineUnderTest kinorell(folder.path());
    kinorell.engine->togglePlayback();
    const std::uint16_t port = kinorell.engine->listeningPort();
    const double before = peakResidentMiB();

    // The movie list, read in full, then the game world of the movie, read not at all.
    {
        auto login = connectClient(port, sim::loginRequest(1, "bench"), 0);
        serveUntil([&] { return login->state() != QAbstractSocket::ConnectedState; });
    }
    auto client = connectClient(port, sim::gameWorldLogin("big.rec", 4), 1);
    if (!serveUntil([&] { return kinorell.engine->isPlayingMovie(); })) {
        giveUp("the movie does not play");
    }
    const double loaded = peakResidentMiB();
    client->write(sim::sayRequest("!speed 20"));
    // The movie at speed 20 lasts megabytes * 128 * 10 ms / 20; a few rewinds on the way.
    const int movieMs = megabytes * 128 * 10 / 20;
    for (int cycle = 0; cycle < 4; ++cycle) {
        QElapsedTimer waited;
        waited.start();
        serveUntil([&] { return waited.elapsed() > movieMs / 4; }, movieMs);
        client->write(sim::sayRequest("!goto 0"));
        client->write(sim::sayRequest("!speed 20"));
    }
    const double played = peakResidentMiB();
    std::printf("movie %d MiB, client reads nothing\n"
                "peak resident before loading: %8.1f MiB\n"
                "peak resident once loaded:    %8.1f MiB\n"
                "peak resident after playing:  %8.1f MiB (%.2f x the movie above the start)\n"
                "still playing: %s\n",
                megabytes, before, loaded, played, (played - before) / megabytes,
                kinorell.engine->isPlayingMovie() ? "yes" : "no");
    return 0;
}
