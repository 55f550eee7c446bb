#include "player/movie_list_reply.h"
#include "proxy/login_messages.h"
#include "support/hex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

TEST(WordToBytes, IsLittleEndian) {
    const struct {
        std::int16_t n;
        const char* bytes;
    } cases[] = {{0, "00 00"}, {255, "FF 00"}, {256, "00 01"}, {1337, "39 05"}, {32767, "FF 7F"}};
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(WordToBytes(c.n)), c.bytes) << c.n;
    }
}

// The message of the day as the client shows it, then the character list's type byte.
const char kHead[] =
    "7A 00" // length, for an empty list
    "14 73 00"
    "57 65 6C 63 6F 6D 65 20 74 6F 20 4B 69 6E 6F 72 65 6C 6C 0A 0A" // Welcome to Kinorell
    "54 6F 20 73 74 61 72 74 20 61 20 6D 6F 76 69 65 2C 20 73 65 6C 65 63 74 20 74 68 65 20"
    "6D 6F 76 69 65 20 66 72 6F 6D 20 74 68 65 20 6C 69 73 74 20 61 6E 64 20 70 72 65 73 73"
    "20 4F 6B 2E 0A 0A" // To start a movie, select the movie from the list and press Ok.
    "48 61 76 65 20 66 75 6E 21 0A 0A"                         // Have fun!
    "3C AB 41 72 76 69 64 20 4C 69 6E 64 71 76 69 73 74 BB 3E" // <«Arvid Lindqvist»>
    "64";
constexpr qsizetype kHeadSize = 2 + 3 + 115 + 1;
constexpr qsizetype kMaxReply = 32767;

/// The names a reply offers, read with full 16-bit counts, after checking the frame around them
/// and that every entry names the world "Kinorell" at 127.0.0.1:7171.
std::vector<QByteArray> offeredNames(const QByteArray& block) {
    std::vector<QByteArray> names;
    EXPECT_EQ(block.size() - 2,
              static_cast<quint8>(block[0]) | (static_cast<quint8>(block[1]) << 8))
        << "length field";
    EXPECT_EQ(toHex(block.first(kHeadSize).sliced(2)), toHex(hex(kHead).sliced(2)));
    EXPECT_EQ(toHex(block.last(2)), "39 05");
    const int count = static_cast<quint8>(block[kHeadSize]);
    qsizetype p = kHeadSize + 1;
    for (int i = 0; i < count; ++i) {
        const qsizetype length =
            static_cast<quint8>(block[p]) | (static_cast<quint8>(block[p + 1]) << 8);
        names.push_back(block.sliced(p + 2, length));
        p += 2 + length;
        EXPECT_EQ(toHex(block.sliced(p, 16)), "08 00 4B 69 6E 6F 72 65 6C 6C 7F 00 00 01 03 1C")
            << "entry " << i;
        p += 16;
    }
    EXPECT_EQ(p + 2, block.size()) << "bytes between the last entry and 39 05";
    return names;
}

/// Compares the offered names with `first`..`first + count` of `list`, naming the first that
/// differs.
void expectOffered(const QByteArray& block, const QList<QByteArray>& list, qsizetype first,
                   qsizetype count) {
    const std::vector<QByteArray> names = offeredNames(block);
    ASSERT_EQ(static_cast<qsizetype>(names.size()), count) << "movies offered";
    for (qsizetype i = 0; i < count; ++i) {
        ASSERT_EQ(names[static_cast<std::size_t>(i)], list[first + i]) << "entry " << i;
    }
}

TEST(BuildMovieListReply, WithNoMoviesTheListIsEmpty) {
    const MovieListReply reply = BuildMovieListReply({});
    EXPECT_EQ(toHex(reply.block), toHex(hex(kHead) + hex("00 39 05")));
    EXPECT_EQ(reply.leftOut, 0);
}

TEST(BuildMovieListReply, OneMovieIsOneEntryOf23Bytes) {
    const MovieListReply reply = BuildMovieListReply({"a.rec"});
    QByteArray expected = hex(kHead) + hex("01"
                                           "05 00 61 2E 72 65 63"
                                           "08 00 4B 69 6E 6F 72 65 6C 6C"
                                           "7F 00 00 01 03 1C"
                                           "39 05");
    expected[0] = static_cast<char>(0x7A + 23);
    EXPECT_EQ(toHex(reply.block), toHex(expected));
    EXPECT_EQ(reply.leftOut, 0);
}

TEST(BuildMovieListReply, OffersTheMoviesInListOrderAsTheRelayReadsThem) {
    const QList<QByteArray> movies{"hunt.rec", "b.rec", "a.rec"};
    const MovieListReply reply = BuildMovieListReply(movies);
    expectOffered(reply.block, movies, 0, 3);

    // The reply must read the same to the relay's own walk and search as a server's would.
    QByteArray rewritten = reply.block;
    EXPECT_EQ(protocol::rewriteCharacterList(rewritten, {{127, 0, 0, 1}, 7171}), 3);
    EXPECT_EQ(rewritten, reply.block);
    EXPECT_EQ(protocol::findCharacterWorld(reply.block, "a.rec"),
              (protocol::WorldAddress{{127, 0, 0, 1}, 7171}));
}

TEST(BuildMovieListReply, OffersAtMost255Movies) {
    QList<QByteArray> movies;
    for (int i = 0; i < 300; ++i) {
        movies.append(QByteArray::number(i) + ".rec");
    }
    const MovieListReply reply = BuildMovieListReply(movies);
    expectOffered(reply.block, movies, 0, 255);
    EXPECT_EQ(reply.leftOut, 45);
}

TEST(BuildMovieListReply, StaysWithin32767Bytes) {
    // 149 entries of 218 bytes and one of 161 fill the reply to exactly 32767 bytes.
    QList<QByteArray> movies;
    for (int i = 0; i < 149; ++i) {
        movies.append(QByteArray(196, 'm') + QByteArray::number(i).rightJustified(4, '0'));
    }
    movies.append(QByteArray(143, 'x'));
    movies.append("a.rec");
    movies.append("b.rec");

    const MovieListReply reply = BuildMovieListReply(movies);
    EXPECT_EQ(reply.block.size(), kMaxReply);
    expectOffered(reply.block, movies, 0, 150);
    EXPECT_EQ(reply.leftOut, 2);

    movies[149].append('x'); // one byte too many: this one and all after it are left out
    const MovieListReply over = BuildMovieListReply(movies);
    EXPECT_LE(over.block.size(), kMaxReply);
    expectOffered(over.block, movies, 0, 149);
    EXPECT_EQ(over.leftOut, 3);
}

TEST(BuildMovieListReply, LeavesOutNamesAnEntryCannotHold) {
    const QList<QByteArray> movies{QByteArray(255, 'a'), QByteArray(256, 'b'), "c.rec"};
    const MovieListReply reply = BuildMovieListReply(movies);
    EXPECT_EQ(offeredNames(reply.block), (std::vector<QByteArray>{movies[0], movies[2]}));
    EXPECT_EQ(reply.leftOut, 1);
}

} // namespace
} // namespace kinorell
