#include "recorder/name_scrambler.h"
#include "support/hex.h"

#include <string>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::toHex;

struct ScrambleCase {
    const char* name;
    ScrambleNameList names; // element 0 is the placeholder, as in the program's list
    QByteArray block;
    QByteArray expected;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const ScrambleCase& c, std::ostream* out) {
    *out << c.name;
}

class Scramble : public ::testing::TestWithParam<ScrambleCase> {};

TEST_P(Scramble, BlanksTheListedNamesInPlaceAndKeepsTheLength) {
    const ScrambleCase& c = GetParam();
    QByteArray block = c.block;
    QByteArray& result = ScrambleText(block, c.names);
    EXPECT_EQ(&result, &block) << "the block itself is changed and returned";
    EXPECT_EQ(toHex(block), toHex(c.expected));
    EXPECT_EQ(block.size(), c.block.size());
}

const QByteArray z3(3, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, Scramble,
    ::testing::Values(
        ScrambleCase{"OnlyThePlaceholder",
                     {""},
                     QByteArray("Bob \x00\xFF", 6),
                     QByteArray("Bob \x00\xFF", 6)},
        ScrambleCase{"EveryOccurrenceButOnlyExactCase",
                     {"", "Bob"},
                     "Bob, bob and Bob",
                     z3 + ", bob and " + z3},
        ScrambleCase{"InsideALongerWordAndInBinaryBytes",
                     {"", "Al"},
                     QByteArray("\x03\x00"
                                "Alice\x05"
                                "Al",
                                10),
                     QByteArray("\x03\x00\x00\x00"
                                "ice\x05\x00\x00",
                                10)},
        ScrambleCase{
            "ShorterNameFirstLeavesTheLongerOneUnfound", {"", "Bob", "Bobby"}, "Bobby", z3 + "by"},
        ScrambleCase{
            "LongerNameFirstBlanksAllOfIt", {"", "Bobby", "Bob"}, "Bobby", QByteArray(5, '\0')},
        ScrambleCase{"HalfANameAtTheEndOfABlock", {"", "Bob"}, "says Bo", "says Bo"},
        // Neither an empty entry nor a name of zero bytes may hold the search in place.
        ScrambleCase{"EmptyAndZeroNamesEndTheSearch",
                     {"", "", QByteArray(2, '\0'), "Bob"},
                     QByteArray(4, '\0') + "Bob",
                     QByteArray(7, '\0')}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReturnScramble, GivesThatManyZeroBytesOrNothing) {
    EXPECT_EQ(toHex(ReturnScramble(4)), "00 00 00 00");
    EXPECT_TRUE(ReturnScramble(0).isEmpty());
    EXPECT_TRUE(ReturnScramble(-5).isEmpty());
}

} // namespace
} // namespace kinorell
