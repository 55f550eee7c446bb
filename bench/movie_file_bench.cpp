// Saving and loading a movie of about 100 MB (500,000 packets), each against the same bytes written
// or read as one raw file in the same run, and the peak memory of a load against the file's size.
// Then loading movies of 1 GB, one of 8-byte packets and one of 4 KB packets (written to the
// temporary folder and deleted afterwards), against a raw read of the same file, with the peak
// memory of each load against its file size.
//
// Counters: *_ratio is movie time / raw time (targets: save 1.5 or less against the synced raw
// write, load 1.1 or less); peak_ratio is the memory a load adds at its peak / file size (target:
// 1.05 or less).

#include "movie/movie_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;
using kinorell::Movie;

constexpr int kPackets = 500'000;

// Mostly the small messages of play (moves, texts, creature updates: 10 to 300 bytes), with one
// packet in 33 a large map description, about 100 MB in all.
const Movie& sampleMovie() {
    static const Movie movie = [] {
        std::mt19937 random(7171);
        std::uniform_int_distribution<int> small(10, 300);
        std::uniform_int_distribution<int> map(1'000, 2'300);
        Movie m;
        std::int32_t time = 0;
        for (int i = 0; i < kPackets; ++i) {
            const int size = (i % 33 == 0) ? map(random) : small(random);
            QByteArray data(size, Qt::Uninitialized);
            // Cheap bytes of no pattern; their values do not matter to the file code.
            std::uint64_t x = random() | (std::uint64_t(random()) << 32) | 1;
            for (int b = 0; b < size; ++b) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                data[b] = static_cast<char>(x);
            }
            time += static_cast<std::int32_t>(random() % 200);
            m.append(time, data);
        }
        return m;
    }();
    return movie;
}

const QByteArray& sampleBytes() {
    static const QByteArray bytes = kinorell::serializeMovie(sampleMovie());
    return bytes;
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString pathOf(const char* name) {
    return folder().filePath(QString::fromLatin1(name));
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One raw file of the same bytes, written in one call; optionally made durable as a save is.
double rawWrite(const QString& path, bool sync) {
    QFile::remove(path);
    // Nothing written earlier may be left for this write's sync to flush.
    ::sync();
    const auto start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sampleBytes()) != sampleBytes().size()) {
        std::abort();
    }
    file.flush();
    if (sync) {
        ::fsync(file.handle());
    }
    file.close();
    return seconds(Clock::now() - start);
}

double movieSave(const QString& path) {
    QFile::remove(path);
    ::sync();
    const auto start = Clock::now();
    if (!kinorell::writeMovieFile(path, sampleMovie())) {
        std::abort();
    }
    return seconds(Clock::now() - start);
}

void BM_SaveAgainstRawWrite(benchmark::State& state) {
    double save = 0;
    double raw = 0;
    double rawSynced = 0;
    for (auto _ : state) {
        rawSynced += rawWrite(pathOf("raw-synced.bin"), true);
        const double s = movieSave(pathOf("movie.rec"));
        save += s;
        state.SetIterationTime(s);
        raw += rawWrite(pathOf("raw.bin"), false);
    }
    state.counters["MB"] = double(sampleBytes().size()) / 1e6;
    // The save makes its file durable before it renames it over the old movie (that is what
    // keeps the old one safe), so the like-for-like baseline is a raw write that syncs as well.
    state.counters["save_ratio"] = save / rawSynced;
    state.counters["save_ratio_unsynced_raw"] = save / raw;
}
BENCHMARK(BM_SaveAgainstRawWrite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Reads the file's bytes in one call; the seconds it took.
double rawRead(const QString& path) {
    const auto start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    QByteArray all = file.readAll();
    benchmark::DoNotOptimize(all.data());
    return seconds(Clock::now() - start);
}

// Loads `path` as a movie; the seconds it took.
double timedLoad(const QString& path) {
    Movie movie;
    const auto start = Clock::now();
    if (!kinorell::readMovieFile(path, movie)) {
        std::abort();
    }
    const double taken = seconds(Clock::now() - start);
    benchmark::DoNotOptimize(movie.records().data());
    return taken;
}

void BM_LoadAgainstRawRead(benchmark::State& state) {
    const QString path = pathOf("load.rec");
    if (!kinorell::writeMovieFile(path, sampleMovie())) {
        std::abort();
    }
    double load = 0;
    double raw = 0;
    for (auto _ : state) {
        raw += rawRead(path);
        const double taken = timedLoad(path);
        load += taken;
        state.SetIterationTime(taken);
    }
    state.counters["MB"] = double(sampleBytes().size()) / 1e6;
    state.counters["load_ratio"] = load / raw;
}
BENCHMARK(BM_LoadAgainstRawRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

long statusKilobytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return -1;
    }
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::strtol(line + length, nullptr, 10);
        }
    }
    std::fclose(status);
    return value;
}

constexpr char kChildFlag[] = "--measure-load-peak";

// Loads `path` in this fresh process and prints how many kilobytes the resident size grew at its
// peak, or -1 when the load or the measure failed.
int measureLoadPeak(const char* path) {
    const long before = statusKilobytes("VmRSS:");
    Movie movie;
    const bool ok = kinorell::readMovieFile(QString::fromLocal8Bit(path), movie);
    const long peak = statusKilobytes("VmHWM:");
    std::printf("%ld\n", ok && before >= 0 && peak >= 0 ? peak - before : -1L);
    return ok ? 0 : 1;
}

// The resident size a load of `path` adds at its peak, measured in a fresh process; -1 on failure.
long loadPeakKilobytes(const QString& path) {
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " + kChildFlag +
                                " '" + path.toStdString() + "'";
    FILE* child = ::popen(command.c_str(), "r");
    long grownKilobytes = -1;
    if (!child || std::fscanf(child, "%ld", &grownKilobytes) != 1) {
        grownKilobytes = -1;
    }
    if (child) {
        ::pclose(child);
    }
    return grownKilobytes;
}

// The load runs in a process of its own, started afresh, so that neither the sample movie of this
// process nor memory it freed earlier (and might lend the load) hides what a load really takes.
void BM_LoadPeakMemory(benchmark::State& state) {
    const QString path = pathOf("peak.rec");
    if (!kinorell::writeMovieFile(path, sampleMovie())) {
        std::abort();
    }
    const double fileBytes = double(QFile(path).size());
    double ratio = 0;
    for (auto _ : state) {
        const long grownKilobytes = loadPeakKilobytes(path);
        if (grownKilobytes < 0) {
            state.SkipWithError("the child could not measure its load");
            return;
        }
        ratio = double(grownKilobytes) * 1024.0 / fileBytes;
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_ratio"] = ratio;
}
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writes a movie of about `bytes` bytes of packets of `packetSize` bytes straight to `path`,
// without holding it in memory.
void writeLargeMovie(const QString& path, qsizetype packetSize, qint64 bytes) {
    const qint64 record = 8 + packetSize;
    const auto count = static_cast<std::int32_t>((bytes - 6) / record);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::abort();
    }
    QByteArray chunk;
    chunk.reserve(qsizetype{1024} * 1024 + record);
    const auto put32 = [&chunk](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) {
            chunk.append(static_cast<char>((v >> shift) & 0xFF));
        }
    };
    chunk.append('\x03').append('\x01');
    put32(static_cast<std::uint32_t>(count));
    const QByteArray data(packetSize, 'p');
    for (std::int32_t i = 0; i < count; ++i) {
        put32(static_cast<std::uint32_t>(packetSize));
        put32(static_cast<std::uint32_t>(i / 8));
        chunk.append(data);
        if (chunk.size() >= 1024 * 1024) {
            if (file.write(chunk) != chunk.size()) {
                std::abort();
            }
            chunk.clear();
        }
    }
    if (file.write(chunk) != chunk.size()) {
        std::abort();
    }
}

void BM_LoadGigabyteMovie(benchmark::State& state) {
    const auto packetSize = static_cast<qsizetype>(state.range(0));
    const QString path = pathOf(packetSize == 8 ? "small-packets.rec" : "large-packets.rec");
    writeLargeMovie(path, packetSize, qint64{1'000'000'000});
    const double fileBytes = double(QFile(path).size());
    double raw = 0;
    double load = 0;
    long peak = -1;
    for (auto _ : state) {
        // Both read from the page cache the write filled; the raw read runs before and after.
        raw += rawRead(path) / 2;
        const double taken = timedLoad(path);
        load += taken;
        state.SetIterationTime(taken);
        raw += rawRead(path) / 2;
        peak = loadPeakKilobytes(path);
    }
    QFile::remove(path);
    if (peak < 0) {
        state.SkipWithError("the child could not measure its load");
        return;
    }
    state.counters["packet_bytes"] = double(packetSize);
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["raw_s"] = raw;
    state.counters["load_ratio"] = load / raw;
    state.counters["peak_ratio"] = double(peak) * 1024.0 / fileBytes;
}
BENCHMARK(BM_LoadGigabyteMovie)
    ->Arg(8)
    ->Arg(4096)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        return measureLoadPeak(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
