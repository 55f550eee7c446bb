#include "core/client_messages.h"
#include "support/hex.h"

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

using Builder = QByteArray (*)(QByteArrayView);

struct PacketCase {
    const char* name;
    Builder build;
    QByteArray text;
    const char* expected;
};

class ClientMessages : public ::testing::TestWithParam<PacketCase> {};

TEST_P(ClientMessages, BuildsThePacketByteForByte) {
    const PacketCase& c = GetParam();
    EXPECT_EQ(toHex(c.build(c.text)), toHex(hex(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ClientMessages,
    ::testing::Values(
        PacketCase{"WriteTextAbc", Tibia_WriteText, "abc", "07 00 B4 10 03 00 61 62 63"},
        PacketCase{"MsgBoxAbc", TibiaMsgBox, "abc", "06 00 14 03 00 61 62 63"},
        PacketCase{"MsgBox2Abc", TibiaMsgBox2, "abc", "06 00 0A 03 00 61 62 63"},
        PacketCase{"WriteTextEmpty", Tibia_WriteText, "", "04 00 B4 10 00 00"},
        PacketCase{"MsgBoxEmpty", TibiaMsgBox, "", "03 00 14 00 00"},
        PacketCase{"LineFeedIsOneByte", TibiaMsgBox, "a\nb", "06 00 14 03 00 61 0A 62"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClientMessagesLimits, MessageBoxesTakeTextsUpTo256Bytes) {
    const QByteArray longest(256, 'x');
    for (Builder build : {TibiaMsgBox, TibiaMsgBox2}) {
        const QByteArray packet = build(longest);
        ASSERT_EQ(packet.size(), 261);
        EXPECT_EQ(toHex(packet.left(2)), "03 01");
        EXPECT_EQ(toHex(packet.mid(3, 2)), "00 01");
        EXPECT_TRUE(build(QByteArray(257, 'x')).isEmpty());
    }
    EXPECT_EQ(TibiaMsgBox(longest)[2], '\x14');
    EXPECT_EQ(TibiaMsgBox2(longest)[2], '\x0A');
}

} // namespace
} // namespace kinorell
