#include "movie/movie_file.h"
#include "support/address_sanitizer.h"
#include "support/file_size_limit.h"
#include "support/hex.h"
#include "support/movie/movies.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {

// Lets failed comparisons of movies print something readable.
void PrintTo(const Movie& movie, std::ostream* out) {
    *out << movie.packetCount() << " packets:";
    for (std::int32_t i = 1; i <= movie.packetCount() && i <= 20; ++i) {
        const MoviePacket packet = movie.packet(i);
        *out << " {" << packet.lngTime << " ms: " << test::toHex(packet.strData.toByteArray())
             << "}";
    }
}

namespace {

using test::FileSizeLimit;
using test::hex;
using test::movieOf;
using test::toHex;

// A movie that a failed load must leave exactly as it was.
Movie sentinelMovie() {
    return movieOf({{7, "keep"}, {9, "me"}});
}

bool readBytes(const QByteArray& bytes, Movie& movie, QString* error = nullptr,
               qint64 claimedSize = -1) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readMovie(buffer, claimedSize < 0 ? bytes.size() : claimedSize, movie, error);
}

struct LayoutCase {
    const char* name;
    Movie movie;
    const char* bytes;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class MovieLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MovieLayout, WritesAndReadsTheFileByteForByte) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(toHex(serializeMovie(c.movie)), toHex(hex(c.bytes)));

    Movie loaded = sentinelMovie();
    QString error;
    ASSERT_TRUE(readBytes(hex(c.bytes), loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded, c.movie);

    // Whatever follows the last counted record is not part of the movie.
    loaded = sentinelMovie();
    ASSERT_TRUE(readBytes(hex(c.bytes) + hex("03 01 05 00 00 00 FF"), loaded, &error));
    EXPECT_EQ(loaded, c.movie);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MovieLayout,
    ::testing::Values(
        LayoutCase{"TwoPackets30Bytes",
                   movieOf({{0, hex("11 22 33 44 55")}, {1250, hex("66 77 88")}}),
                   "03 01 02 00 00 00"
                   " 05 00 00 00 00 00 00 00 11 22 33 44 55"
                   " 03 00 00 00 E2 04 00 00 66 77 88"},
        LayoutCase{"OneByteAtTimeZero", movieOf({{0, hex("9C")}}),
                   "03 01 01 00 00 00 01 00 00 00 00 00 00 00 9C"},
        LayoutCase{"NoPackets", Movie(), "03 01 00 00 00 00"},
        // Neither is ever recorded, but both are readable and come back as they stand.
        LayoutCase{"EmptyPacketAndOddTimes",
                   movieOf({{500, {}}, {-3, hex("00")}, {100, hex("01")}}),
                   "03 01 03 00 00 00 00 00 00 00 F4 01 00 00"
                   " 01 00 00 00 FD FF FF FF 00 01 00 00 00 64 00 00 00 01"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct RefusedCase {
    const char* name;
    const char* bytes;
    const char* reason;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedMovie : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMovie, SaysWhyAndLeavesTheMovieInMemoryAlone) {
    const RefusedCase& c = GetParam();
    Movie movie = sentinelMovie();
    QString error;
    EXPECT_FALSE(readBytes(hex(c.bytes), movie, &error));
    EXPECT_EQ(error.toStdString(), c.reason);
    EXPECT_EQ(movie, sentinelMovie());
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedMovie,
    ::testing::Values(
        RefusedCase{"Empty", "", "the file is empty"},
        RefusedCase{"OneByte", "03", "the file is too short to be a Kinorell movie"},
        RefusedCase{"OtherVersion", "02 01 00 00 00 00",
                    "the file is not a Kinorell movie (version 2, expected 3)"},
        RefusedCase{"NoMarker", "03 00 00 00 00 00",
                    "the file is not a Kinorell movie (marker 0, expected 1)"},
        RefusedCase{"CutInCount", "03 01 01 00 00",
                    "the file ends inside its packet count (5 bytes)"},
        RefusedCase{"NegativeCount", "03 01 FF FF FF FF 00 00 00 00 00 00 00 00",
                    "the packet count is negative (-1)"},
        RefusedCase{"CountTheFileCannotHold", "03 01 FF FF FF 7F 00 00 00 00 00 00 00 00 00 00",
                    "the file says 2147483647 packets but its 10 bytes left can hold at most 1"},
        RefusedCase{"CountOneTooMany",
                    "03 01 03 00 00 00 00 00 00 00 00 00 00 00"
                    " 00 00 00 00 00 00 00 00",
                    "the file says 3 packets but its 16 bytes left can hold at most 2"},
        RefusedCase{"CutInRecordHeader",
                    "03 01 02 00 00 00 04 00 00 00 00 00 00 00 AA BB CC DD"
                    " 00 00 00 00 00 00 00",
                    "packet 2 is cut short: its header needs 8 bytes but only 7 are left"},
        RefusedCase{"CutInData", "03 01 01 00 00 00 05 00 00 00 00 00 00 00 AA BB",
                    "packet 1 says 5 bytes but only 2 are left"},
        RefusedCase{"LengthPastTheEnd", "03 01 01 00 00 00 FF FF FF 7F 00 00 00 00 AA",
                    "packet 1 says 2147483647 bytes but only 1 are left"},
        RefusedCase{"NegativeLength", "03 01 01 00 00 00 FE FF FF FF 00 00 00 00 AA BB",
                    "packet 1 says it has -2 bytes"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MovieReader, RefusesAStreamThatEndsBeforeTheSizeItWasGiven) {
    Movie movie = sentinelMovie();
    QString error;
    const QByteArray bytes = hex("03 01 01 00 00 00 04 00 00 00 00 00 00 00 AA");
    EXPECT_FALSE(readBytes(bytes, movie, &error, bytes.size() + 3));
    EXPECT_EQ(error.toStdString(), "the file ended 3 bytes earlier than its size said");
    EXPECT_EQ(movie, sentinelMovie());
}

class MovieFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList folderEntries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    static QByteArray contents(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(MovieFileOnDisk, KeepsEveryByteValueAndRunsOfZeros) {
    QByteArray everyByte(256, '\0');
    for (int i = 0; i < 256; ++i) {
        everyByte[i] = static_cast<char>(i);
    }
    const Movie movie =
        movieOf({{0, everyByte}, {40, QByteArray(300, '\0')}, {41, hex("0D 0A 1A FF 00")}});
    QString error;
    ASSERT_TRUE(writeMovieFile(path(QStringLiteral("all.rec")), movie, &error))
        << error.toStdString();
    EXPECT_EQ(contents(path(QStringLiteral("all.rec"))), serializeMovie(movie));

    Movie loaded;
    ASSERT_TRUE(readMovieFile(path(QStringLiteral("all.rec")), loaded, &error))
        << error.toStdString();
    EXPECT_EQ(loaded, movie);
}

TEST_F(MovieFileOnDisk, PacketsAcrossTheReadersChunksAndLargerThanThemComeBackWhole) {
    // Records of 708 bytes fall across the reader's 1 MiB chunks at every kind of offset (inside a
    // length, a time, the data), and a 1.5 MiB packet is larger than a chunk.
    Movie movie = Movie();
    for (int i = 0; i < 3000; ++i) {
        QByteArray data(700, static_cast<char>(i));
        data[0] = static_cast<char>(i >> 8);
        movie.append(i, data);
    }
    movie.append(3000, QByteArray(qsizetype{1536} * 1024, '\x5A'));
    movie.append(3001, hex("01 02 03"));
    const QString file = path(QStringLiteral("big.rec"));
    QString error;
    ASSERT_TRUE(writeMovieFile(file, movie, &error)) << error.toStdString();
    EXPECT_EQ(contents(file), serializeMovie(movie));

    Movie loaded;
    ASSERT_TRUE(readMovieFile(file, loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded == movie);

    // From a stream that goes on past the movie, the reader takes the movie's bytes and no more.
    QByteArray bytes = serializeMovie(movie) + QByteArray(5000, '\x01');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    loaded.clear();
    ASSERT_TRUE(readMovie(buffer, bytes.size() - 5000, loaded, &error)) << error.toStdString();
    EXPECT_EQ(buffer.pos(), bytes.size() - 5000);
    EXPECT_TRUE(loaded == movie);
}

TEST_F(MovieFileOnDisk, SavingOverALongerMovieLeavesNothingOfItBehind) {
    const QString file = path(QStringLiteral("game.rec"));
    ASSERT_TRUE(
        writeMovieFile(file, movieOf({{0, QByteArray(500, 'a')}, {9, QByteArray(500, 'b')}})));
    const Movie shorter = movieOf({{0, hex("9C")}});
    ASSERT_TRUE(writeMovieFile(file, shorter));

    EXPECT_EQ(toHex(contents(file)), toHex(hex("03 01 01 00 00 00 01 00 00 00 00 00 00 00 9C")));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("game.rec")});
}

TEST_F(MovieFileOnDisk, ASaveReplacesALinkOfTheName_neverWhatItLeadsTo) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("other.rec"));
    const Movie other = movieOf({{0, hex("0A 0B")}});
    ASSERT_TRUE(writeMovieFile(target, other));
    ASSERT_TRUE(QFile::link(target, path(QStringLiteral("game.rec"))));

    const Movie movie = movieOf({{0, hex("01 02 03")}});
    QString error;
    ASSERT_TRUE(writeMovieFile(path(QStringLiteral("game.rec")), movie, &error, hex("EE EE")))
        << error.toStdString();

    EXPECT_FALSE(QFileInfo(path(QStringLiteral("game.rec"))).isSymLink());
    EXPECT_EQ(contents(path(QStringLiteral("game.rec"))), serializeMovie(movie) + hex("EE EE"))
        << "the movie, then the bytes after its last record";
    EXPECT_EQ(contents(target), serializeMovie(other));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("game.rec")});
}

TEST_F(MovieFileOnDisk, ASaveThatCannotBeginSaysWhyAndCreatesNothing) {
    // Tests run as root, which ignores permissions: a parent that is a file, and a target name
    // taken by a folder, fail for root as well.
    QFile notAFolder(path(QStringLiteral("plain")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.rec")));

    for (const QString& target :
         {path(QStringLiteral("plain/game.rec")), path(QStringLiteral("taken.rec"))}) {
        QString error;
        EXPECT_FALSE(writeMovieFile(target, movieOf({{0, hex("01")}}), &error))
            << target.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot "))) << error.toStdString();
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken.rec"))).isDir());
    EXPECT_EQ(contents(path(QStringLiteral("plain"))), QByteArray());
    EXPECT_EQ(folderEntries().size(), 2);
}

TEST_F(MovieFileOnDisk, ASaveThatFailsHalfwayKeepsTheOldMovieWhole) {
    const QString file = path(QStringLiteral("game.rec"));
    const Movie old = movieOf({{0, hex("0A 0B 0C")}, {20, hex("0D")}});
    ASSERT_TRUE(writeMovieFile(file, old));

    Movie bigger = Movie();
    for (int i = 0; i < 100; ++i) {
        bigger.append(i * 10, QByteArray(1000, static_cast<char>(i)));
    }
    QString error;
    bool saved = true;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        saved = writeMovieFile(file, bigger, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot "))) << error.toStdString();
    EXPECT_EQ(contents(file), serializeMovie(old));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("game.rec")}) << "no temporary file left";
}

TEST_F(MovieFileOnDisk, AFullDiskGivesTheSystemsReason) {
    // A file system of 64 KiB of its own; mounting one needs the rights of root.
    const QString small = path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // Unmounted however the test ends, so that the temporary folder can go.
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(
        &small,
        [](const QString* dir) { ::umount2(QFile::encodeName(*dir).constData(), MNT_DETACH); });
    const QString file = QDir(small).filePath(QStringLiteral("game.rec"));
    const Movie old = movieOf({{0, hex("0A 0B 0C")}});
    ASSERT_TRUE(writeMovieFile(file, old));

    // Movies that do not fit beside the old one: in one large packet, and in many small ones.
    for (const int packets : {1, 400}) {
        Movie bigger;
        for (int i = 0; i < packets; ++i) {
            bigger.append(i, QByteArray(100'000 / packets, static_cast<char>(i)));
        }
        QString error;
        EXPECT_FALSE(writeMovieFile(file, bigger, &error)) << packets;
        EXPECT_TRUE(error.endsWith(QStringLiteral(": No space left on device")))
            << packets << ": " << error.toStdString();
    }
    EXPECT_EQ(contents(file), serializeMovie(old));
}

TEST_F(MovieFileOnDisk, ACancelledLoadIsARefusal_andLeavesTheMovieAlone) {
    const Movie movie = movieOf({{0, QByteArray(5000, 'a')}, {10, QByteArray(5000, 'b')}});
    const QString file = path(QStringLiteral("game.rec"));
    ASSERT_TRUE(writeMovieFile(file, movie));
    QByteArray bytes = serializeMovie(movie);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    const std::atomic<bool> cancel{true};

    Movie fromFile = sentinelMovie();
    Movie fromStream = sentinelMovie();
    QString fileError;
    QString streamError;
    EXPECT_FALSE(readMovieFile(file, fromFile, &fileError, kMaxMovieFileSize, &cancel));
    EXPECT_FALSE(
        readMovie(stream, bytes.size(), fromStream, &streamError, kMaxMovieFileSize, &cancel));
    EXPECT_EQ(fileError.toStdString(), "the load was cancelled");
    EXPECT_EQ(streamError.toStdString(), "the load was cancelled");
    EXPECT_EQ(fromFile, sentinelMovie());
    EXPECT_EQ(fromStream, sentinelMovie());
}

TEST_F(MovieFileOnDisk, AMissingFileIsRefusedWithItsPath) {
    Movie movie = sentinelMovie();
    QString error;
    EXPECT_FALSE(readMovieFile(path(QStringLiteral("none.rec")), movie, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open ") + path(QStringLiteral("none.rec"))))
        << error.toStdString();
    EXPECT_EQ(movie, sentinelMovie());
}

// --- Movies too large to load --------------------------------------------------------------

struct LimitCase {
    const char* name;
    QByteArray bytes;
    bool loads;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr qint64 kSmallLimit = 64;

class MovieSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MovieSizeLimit, RefusesARecordThatEndsPastTheLimit) {
    const LimitCase& c = GetParam();
    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Movie movie = sentinelMovie();
    QString error;
    EXPECT_EQ(readMovie(buffer, bytes.size(), movie, &error, kSmallLimit), c.loads)
        << error.toStdString();
    if (c.loads) {
        EXPECT_GE(movie.packetCount(), 1);
    } else {
        EXPECT_EQ(error.toStdString(),
                  "the movie is larger than 64 bytes, the most Kinorell loads");
        EXPECT_EQ(movie, sentinelMovie());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieSizeLimit,
    ::testing::Values(
        // 6 + 8 + 50 bytes: exactly the limit.
        LimitCase{"AtTheLimit", serializeMovie(movieOf({{0, QByteArray(50, 'a')}})), true},
        LimitCase{"OneBytePast", serializeMovie(movieOf({{0, QByteArray(51, 'a')}})), false},
        // Eight records need at least 70 bytes: refused on the count alone.
        LimitCase{"CountPast",
                  serializeMovie(movieOf(
                      {{0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}})),
                  false},
        // What follows the last record is not loaded, so it does not count.
        LimitCase{"TrailingBytesPast",
                  serializeMovie(movieOf({{0, QByteArray(50, 'a')}})) + QByteArray(500, 'z'),
                  true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A sparse file of 16 GiB costs no disk: its header is real, the rest reads as zeros, which make
// valid empty records.
struct SparseCase {
    const char* name;
    const char* header;
};

void PrintTo(const SparseCase& c, std::ostream* out) {
    *out << c.name;
}

class HugeSparseMovie : public MovieFileOnDisk, public ::testing::WithParamInterface<SparseCase> {};

TEST_P(HugeSparseMovie, IsRefusedForItsSizeAndLeavesTheMovieAlone) {
    const QString file = path(QStringLiteral("huge.rec"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hex(GetParam().header));
        ASSERT_TRUE(f.resize(qint64{16} * 1024 * 1024 * 1024));
    }
    Movie movie = sentinelMovie();
    QString error;
    EXPECT_FALSE(readMovieFile(file, movie, &error));
    EXPECT_EQ(error.toStdString(),
              "the movie is larger than 2147483648 bytes, the most Kinorell loads");
    EXPECT_EQ(movie, sentinelMovie());
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeSparseMovie,
                         ::testing::Values(SparseCase{"LargestCount", "03 01 FF FF FF 7F"},
                                           SparseCase{"OnePacketOfTheLargestLength",
                                                      "03 01 01 00 00 00 FF FF FF 7F"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Caps the address space of the process at what it uses now plus `headroom` while it lives.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(qint64 headroom) {
        getrlimit(RLIMIT_AS, &m_saved);
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                const qint64 used = line.mid(7).trimmed().split(' ').front().toLongLong() * 1024;
                rlimit capped = m_saved;
                capped.rlim_cur = static_cast<rlim_t>(used + headroom);
                m_active = used > 0 && setrlimit(RLIMIT_AS, &capped) == 0;
            }
        }
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_saved); }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    bool m_active = false;
};

// The header of a movie of one packet that fills a file of `size` bytes.
[[maybe_unused]] QByteArray onePacketHeader(qint64 size) {
    QByteArray head = hex("03 01 01 00 00 00");
    const auto length = static_cast<std::uint32_t>(size - 14);
    for (int shift = 0; shift < 32; shift += 8) {
        head.append(static_cast<char>((length >> shift) & 0xFF));
    }
    return head + hex("00 00 00 00");
}

TEST_F(MovieFileOnDisk, MemoryGrowsWithWhatIsReadAndRunningOutOfItIsARefusal) {
#ifdef KINORELL_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than any cap allows";
#else
    // One packet of 1.5 GiB, within the size limit, while the process may take only 256 MiB more.
    const qint64 size = qint64{3} * 512 * 1024 * 1024;
    const QString file = path(QStringLiteral("large.rec"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(onePacketHeader(size));
        ASSERT_TRUE(f.resize(size)); // sparse: the rest reads as zeros
    }
    // A stream that claims the same size but ends after 20 bytes: a reader that allocated for
    // the claim would run out of memory, one that grows with what arrives finds the end.
    QByteArray shortStream = onePacketHeader(size) + QByteArray(6, 'x');

    Movie movie = sentinelMovie();
    QString fromFile;
    QString fromStream;
    bool loaded = true;
    {
        AddressSpaceCap cap(qint64{256} * 1024 * 1024);
        ASSERT_TRUE(cap.active());
        QBuffer buffer(&shortStream);
        buffer.open(QIODevice::ReadOnly);
        loaded = readMovie(buffer, size, movie, &fromStream);
        loaded = readMovieFile(file, movie, &fromFile) || loaded;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(fromStream.toStdString(),
              "the file ended 1610612716 bytes earlier than its size said");
    EXPECT_EQ(fromFile.toStdString(),
              "there is not enough memory to load the movie (1610612736 bytes)");
    EXPECT_EQ(movie, sentinelMovie());
#endif
}

} // namespace
} // namespace kinorell
