#include "proxy/frame_reader.h"
#include "support/hex.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

struct Output {
    std::vector<std::string> messages; // in hex
    std::string remainder;             // in hex
};

/// Feeds the reads one after another, taking every complete message after each read, then
/// closes the stream.
Output readAll(FrameReader& reader, const std::vector<QByteArray>& reads) {
    Output out;
    for (const QByteArray& read : reads) {
        reader.feed(read);
        while (std::optional<QByteArray> message = reader.nextMessage()) {
            out.messages.push_back(toHex(*message));
        }
    }
    out.remainder = toHex(reader.takeRemainder());
    return out;
}

struct FramingCase {
    const char* name;
    std::vector<const char*> reads;
    std::vector<const char*> messages;
    const char* remainder;
};

void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, CutsTheStreamIntoWholeMessages) {
    const FramingCase& c = GetParam();
    std::vector<QByteArray> reads;
    for (const char* read : c.reads) {
        reads.push_back(hex(read));
    }
    std::vector<std::string> expected;
    for (const char* message : c.messages) {
        expected.push_back(toHex(hex(message)));
    }

    FrameReader reader;
    const Output out = readAll(reader, reads);
    EXPECT_EQ(out.messages, expected);
    EXPECT_EQ(out.remainder, toHex(hex(c.remainder)));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Framing,
    ::testing::Values(
        FramingCase{"OneMessageOneRead", {"03 00 14 AA BB"}, {"03 00 14 AA BB"}, ""},
        FramingCase{
            "SplitAcrossReads", {"05 00 14 01", "02 03", "04"}, {"05 00 14 01 02 03 04"}, ""},
        FramingCase{"SplitInsideTheLength", {"03", "00 0A", "01 02"}, {"03 00 0A 01 02"}, ""},
        FramingCase{"TwoInOneRead", {"01 00 14 02 00 0A 01"}, {"01 00 14", "02 00 0A 01"}, ""},
        FramingCase{"OneAndAHalfThenTheRest",
                    {"01 00 14 03 00 B4", "10 00"},
                    {"01 00 14", "03 00 B4 10 00"},
                    ""},
        FramingCase{"EmptyMessage", {"00 00 01 00 1E"}, {"00 00", "01 00 1E"}, ""},
        FramingCase{"EmptyReadsChangeNothing", {"", "02 00", "", "0A 0B", ""}, {"02 00 0A 0B"}, ""},
        FramingCase{
            "ShortOfAMessageAtClose", {"01 00 14 05 00 0A 01"}, {"01 00 14"}, "05 00 0A 01"},
        FramingCase{"OneByteAtClose", {"07"}, {}, "07"}, FramingCase{"NothingAtAll", {}, {}, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameReader, ReadsALengthAsLittleEndianUpTo65535) {
    QByteArray largest = hex("FF FF");
    largest.append(QByteArray(0xFFFF, '\x5A'));

    FrameReader reader;
    reader.feed(QByteArrayView(largest).first(40000));
    EXPECT_FALSE(reader.nextMessage());
    reader.feed(QByteArrayView(largest).sliced(40000));
    reader.feed(hex("01 01"));
    const std::optional<QByteArray> message = reader.nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, largest);
    EXPECT_FALSE(reader.nextMessage());
    EXPECT_EQ(toHex(reader.takeRemainder()), "01 01"); // 257 announced, none there
}

TEST(FrameReader, KeepsEveryByteAcrossManyReadsOfMixedSizes) {
    // Messages of many lengths, read in chunks that keep cutting them at other places: this
    // drives the reader through every way of dropping bytes it has already handed out.
    QByteArray stream;
    std::vector<QByteArray> sent;
    for (int i = 0; i < 3000; ++i) {
        const int bodySize = (i * 37) % 300;
        QByteArray message;
        message.append(static_cast<char>(bodySize & 0xFF)).append(static_cast<char>(bodySize >> 8));
        for (int b = 0; b < bodySize; ++b) {
            message.append(static_cast<char>(i + b));
        }
        sent.push_back(message);
        stream.append(message);
    }
    stream.append(hex("09 00 01 02"));

    const int chunkSizes[] = {1, 2, 3, 700, 5, 4096, 13, 64000, 150, 2};
    std::vector<QByteArray> reads;
    qsizetype at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const qsizetype size = std::min<qsizetype>(chunkSizes[i % 10], stream.size() - at);
        reads.push_back(stream.sliced(at, size));
        at += size;
    }

    FrameReader reader;
    const Output out = readAll(reader, reads);
    ASSERT_EQ(out.messages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(out.messages[i], toHex(sent[i])) << "message " << i;
    }
    EXPECT_EQ(out.remainder, "09 00 01 02");
}

TEST(FrameReader, StartsAfreshAfterTheRemainderIsTaken) {
    FrameReader reader;
    reader.feed(hex("04 00 14"));
    EXPECT_EQ(toHex(reader.takeRemainder()), "04 00 14");
    EXPECT_EQ(toHex(reader.takeRemainder()), "");
    reader.feed(hex("01 00 0A"));
    const std::optional<QByteArray> message = reader.nextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(toHex(*message), "01 00 0A");
}

} // namespace
} // namespace kinorell
