#include "movie/movie_file.h"
#include "support/hex.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {

// Lets failed comparisons of movies print something readable.
void PrintTo(const MoviePacket& packet, std::ostream* out) {
    *out << "{" << packet.lngTime << " ms: " << test::toHex(packet.strData) << "}";
}

bool operator==(const MoviePacket& a, const MoviePacket& b) {
    return a.lngTime == b.lngTime && a.strData == b.strData;
}

namespace {

using test::hex;
using test::toHex;

MoviePacketList movieOf(std::initializer_list<MoviePacket> packets) {
    MoviePacketList movie = emptyMovie();
    movie.insert(movie.end(), packets);
    return movie;
}

// A movie that a failed load must leave exactly as it was.
MoviePacketList sentinelMovie() {
    return movieOf({{7, "keep"}, {9, "me"}});
}

bool readBytes(const QByteArray& bytes, MoviePacketList& movie, QString* error = nullptr,
               qint64 claimedSize = -1) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readMovie(buffer, claimedSize < 0 ? bytes.size() : claimedSize, movie, error);
}

struct LayoutCase {
    const char* name;
    MoviePacketList movie;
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

    MoviePacketList loaded = sentinelMovie();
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
        LayoutCase{"NoPackets", emptyMovie(), "03 01 00 00 00 00"},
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
    MoviePacketList movie = sentinelMovie();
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
    MoviePacketList movie = sentinelMovie();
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
    const MoviePacketList movie =
        movieOf({{0, everyByte}, {40, QByteArray(300, '\0')}, {41, hex("0D 0A 1A FF 00")}});
    QString error;
    ASSERT_TRUE(writeMovieFile(path(QStringLiteral("all.rec")), movie, &error))
        << error.toStdString();
    EXPECT_EQ(contents(path(QStringLiteral("all.rec"))), serializeMovie(movie));

    MoviePacketList loaded;
    ASSERT_TRUE(readMovieFile(path(QStringLiteral("all.rec")), loaded, &error))
        << error.toStdString();
    EXPECT_EQ(loaded, movie);
}

TEST_F(MovieFileOnDisk, PacketsAcrossTheReadersChunksAndLargerThanThemComeBackWhole) {
    // Records of 708 bytes fall across the reader's 1 MiB chunks at every kind of offset (inside a
    // length, a time, the data), and a 1.5 MiB packet is larger than a chunk.
    MoviePacketList movie = emptyMovie();
    for (int i = 0; i < 3000; ++i) {
        QByteArray data(700, static_cast<char>(i));
        data[0] = static_cast<char>(i >> 8);
        movie.push_back({i, data});
    }
    movie.push_back({3000, QByteArray(qsizetype{1536} * 1024, '\x5A')});
    movie.push_back({3001, hex("01 02 03")});
    const QString file = path(QStringLiteral("big.rec"));
    QString error;
    ASSERT_TRUE(writeMovieFile(file, movie, &error)) << error.toStdString();
    EXPECT_EQ(contents(file), serializeMovie(movie));

    MoviePacketList loaded;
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
    const MoviePacketList shorter = movieOf({{0, hex("9C")}});
    ASSERT_TRUE(writeMovieFile(file, shorter));

    EXPECT_EQ(toHex(contents(file)), toHex(hex("03 01 01 00 00 00 01 00 00 00 00 00 00 00 9C")));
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

// Stands in for a full disk: the process may not write files past `limit` bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(MovieFileOnDisk, ASaveThatFailsHalfwayKeepsTheOldMovieWhole) {
    const QString file = path(QStringLiteral("game.rec"));
    const MoviePacketList old = movieOf({{0, hex("0A 0B 0C")}, {20, hex("0D")}});
    ASSERT_TRUE(writeMovieFile(file, old));

    MoviePacketList bigger = emptyMovie();
    for (int i = 0; i < 100; ++i) {
        bigger.push_back({i * 10, QByteArray(1000, static_cast<char>(i))});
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

TEST_F(MovieFileOnDisk, AMissingFileIsRefusedWithItsPath) {
    MoviePacketList movie = sentinelMovie();
    QString error;
    EXPECT_FALSE(readMovieFile(path(QStringLiteral("none.rec")), movie, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open ") + path(QStringLiteral("none.rec"))))
        << error.toStdString();
    EXPECT_EQ(movie, sentinelMovie());
}

} // namespace
} // namespace kinorell
