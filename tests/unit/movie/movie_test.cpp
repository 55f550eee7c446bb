#include "movie/movie.h"
#include "movie/movie_file.h"
#include "support/hex.h"
#include "support/movie/movies.h"

#include <cstdint>
#include <random>
#include <vector>

#include <QBuffer>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::dataOf;
using test::hex;
using test::movieOf;
using test::toHex;

// A reference list of packets of every size from empty to a few hundred bytes, long enough to span
// many index steps, so that every way into the records is checked against it.
std::vector<test::PacketSpec> referencePackets(int count) {
    std::mt19937 random(15);
    std::vector<test::PacketSpec> packets;
    std::int32_t time = 0;
    for (int i = 1; i <= count; ++i) {
        const auto size = static_cast<qsizetype>(random() % (i % 7 == 0 ? 400 : 12));
        QByteArray data(size, static_cast<char>(i));
        if (size > 0) {
            data[0] = static_cast<char>(random());
        }
        time += static_cast<std::int32_t>(random() % 50);
        packets.push_back({time, data});
    }
    return packets;
}

Movie movieFrom(const std::vector<test::PacketSpec>& packets) {
    Movie movie;
    for (const test::PacketSpec& packet : packets) {
        movie.append(packet.time, packet.data);
    }
    return movie;
}

void expectPacket(const Movie& movie, const std::vector<test::PacketSpec>& packets, int index) {
    const MoviePacket packet = movie.packet(index);
    const test::PacketSpec& expected = packets[static_cast<std::size_t>(index - 1)];
    EXPECT_EQ(packet.lngTime, expected.time) << "packet " << index;
    EXPECT_EQ(toHex(packet.strData.toByteArray()), toHex(expected.data)) << "packet " << index;
}

TEST(Movie, EveryPacketComesBackInOrderBackwardsAndAtRandom) {
    const std::vector<test::PacketSpec> packets = referencePackets(1000);
    const Movie movie = movieFrom(packets);
    ASSERT_EQ(movie.packetCount(), 1000);
    EXPECT_EQ(movie.lastTime(), packets.back().time);

    for (int i = 1; i <= 1000; ++i) {
        expectPacket(movie, packets, i);
    }
    for (int i = 1000; i >= 1; --i) {
        expectPacket(movie, packets, i);
    }
    std::mt19937 random(9);
    for (int n = 0; n < 2000; ++n) {
        expectPacket(movie, packets, static_cast<int>(random() % 1000) + 1);
    }
    // Index boundaries and their neighbours, after a lookup far away.
    for (const int i : {31, 32, 33, 64, 65, 999, 1, 960, 961, 959}) {
        expectPacket(movie, packets, i);
    }
}

TEST(Movie, AnIndexOutsideThePacketsIsThePlaceholder) {
    const Movie movie = movieOf({{40, "a"}, {50, "bc"}});
    for (const std::int32_t index : {0, -1, 3, INT32_MAX, INT32_MIN}) {
        const MoviePacket packet = movie.packet(index);
        EXPECT_EQ(packet.lngTime, 0) << index;
        EXPECT_TRUE(packet.strData.isEmpty()) << index;
        EXPECT_EQ(movie.lngTime(index), 0) << index;
    }

    const Movie empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.lastTime(), 0);
    EXPECT_TRUE(empty.packet(1).strData.isEmpty());
}

TEST(Movie, KeepsItsPacketsInTheFilesRecordLayout) {
    const Movie movie = movieOf({{0, hex("11 22 33 44 55")}, {1250, hex("66 77 88")}, {-3, {}}});
    EXPECT_EQ(toHex(movie.records()), toHex(hex("05 00 00 00 00 00 00 00 11 22 33 44 55"
                                                " 03 00 00 00 E2 04 00 00 66 77 88"
                                                " 00 00 00 00 FD FF FF FF")));
}

TEST(Movie, ClearingAndMovingLeaveAnEmptyMovie) {
    Movie movie = movieOf({{1, "a"}, {2, "b"}});
    Movie taken = std::move(movie);
    EXPECT_EQ(taken.packetCount(), 2);
    EXPECT_EQ(dataOf(taken, 2), "b");
    EXPECT_TRUE(movie.isEmpty()); // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(movie.packet(1).strData.isEmpty());

    // A moved-from movie is usable again, and a cleared one as well.
    movie.append(7, "c");
    EXPECT_EQ(movie.lastTime(), 7);
    taken.clear();
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(taken.records().size(), 0);
    taken.append(9, "d");
    EXPECT_EQ(dataOf(taken, 1), "d");
}

// The memory a movie takes, against the size of its file, for the smallest packets (where an
// index entry per packet would cost the most) and for large ones.
struct MemoryCase {
    const char* name;
    qsizetype packetSize;
    int packets;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

class MovieMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MovieMemory, StaysCloseToTheFileSizeRecordedAndLoaded) {
    const MemoryCase& c = GetParam();
    Movie recorded;
    const QByteArray data(c.packetSize, 'm');
    for (int i = 0; i < c.packets; ++i) {
        recorded.append(i, data);
    }
    QByteArray file = serializeMovie(recorded);
    const auto fileSize = static_cast<double>(file.size());
    // Recording grows the buffer a sixteenth at a time.
    EXPECT_LE(static_cast<double>(recorded.memoryUsed()), 1.15 * fileSize);

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    Movie loaded;
    QString error;
    ASSERT_TRUE(readMovie(buffer, file.size(), loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded == recorded);
    EXPECT_LE(static_cast<double>(loaded.memoryUsed()), 1.05 * fileSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MovieMemory,
                         ::testing::Values(MemoryCase{"EightBytePackets", 8, 400'000},
                                           MemoryCase{"EmptyPackets", 0, 400'000},
                                           MemoryCase{"FourKilobytePackets", 4096, 2'000}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace kinorell
