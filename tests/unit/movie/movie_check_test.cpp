#include "movie/movie_check.h"
#include "support/hex.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;

struct CheckCase {
    const char* name;
    std::vector<std::pair<std::int32_t, const char*>> packets; // time, bytes in hex
    QStringList notes;
    QStringList problems;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class MovieCheckerPieces : public ::testing::TestWithParam<CheckCase> {};

// A movie read from a file comes in pieces that fall anywhere in its packets: what is found must
// not depend on where, so each movie is checked whole and a byte at a time.
TEST_P(MovieCheckerPieces, FindsTheSameWhereverThePacketsAreCut) {
    const CheckCase& c = GetParam();
    Movie movie;
    for (const auto& [time, bytes] : c.packets) {
        movie.append(time, hex(bytes));
    }
    const MovieCheck whole = checkMovie(movie, 6 + movie.records().size(), {});
    EXPECT_EQ(whole.notes, c.notes);
    EXPECT_EQ(whole.problems, c.problems);

    MovieChecker checker;
    QStringList notes;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        const MoviePacket packet = movie.packet(i);
        checker.startPacket(packet.lngTime);
        for (qsizetype at = 0; at < packet.strData.size(); ++at) {
            checker.take(packet.strData.sliced(at, 1));
        }
        notes += checker.takeNotes();
    }
    const MovieCheck bytewise =
        checker.finish(6 + movie.records().size(), 6 + movie.records().size(), {});
    EXPECT_EQ(notes + bytewise.notes, c.notes);
    EXPECT_EQ(bytewise.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, MovieCheckerPieces,
    ::testing::Values(
        CheckCase{"WholeMessages", {{0, "03 00 0A 41 42"}, {10, "01 00 63 00 00"}}, {}, {}},
        CheckCase{"AMessageOverThreePackets",
                  {{0, "05 00 0A"}, {10, "41 42"}, {20, "43 44 01 00 63"}},
                  {QStringLiteral("2 packets go on with a message begun in an earlier packet "
                                  "(the first begins in packet 1); the client reads them as one "
                                  "stream")},
                  {}},
        CheckCase{"EmptyAndOutOfTime",
                  {{100, "00 00"}, {50, ""}, {-1, "00 00"}},
                  {QStringLiteral("packet 2 is empty"),
                   QStringLiteral("packet 2 comes at 50 ms, before packet 1 (100 ms)"),
                   QStringLiteral("packet 3 has a negative time (-1 ms)")},
                  {}},
        CheckCase{"EndsInsideAMessage",
                  {{0, "01 00 63"}, {0, "09 00 0A 41"}},
                  {},
                  {QStringLiteral("the movie ends inside a message: the message at byte 0 of "
                                  "packet 2 says 9 bytes but only 2 follow")}},
        CheckCase{"EndsInsideALength",
                  {{0, "01 00 63 02"}},
                  {},
                  {QStringLiteral("the movie ends inside the length of a message (the last byte "
                                  "of packet 1)")}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace kinorell
