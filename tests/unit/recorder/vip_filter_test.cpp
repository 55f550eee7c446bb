#include "recorder/vip_filter.h"
#include "support/hex.h"

#include <string>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

QByteArray le16(qsizetype value) {
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>((value >> 8) & 0xFF);
    return bytes;
}

// A message: its 2-byte length, then the body.
QByteArray message(const QByteArray& body) {
    return le16(body.size()) + body;
}

// One VIP entry as the server sends it: 0xD2, player id, name, online status.
QByteArray vip(const QByteArray& name, char status = 1, const QByteArray& id = hex("10 27 00 00")) {
    return hex("D2") + id + le16(name.size()) + name + QByteArray(1, status);
}

// Bytes that stand for map data: never 0xA1, never 0xD2.
QByteArray filler(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(0x20 + (i * 7) % 0x60);
    }
    return bytes;
}

// The skills message as the anchor expects it: 0xA1 eight bytes before the list.
const QByteArray kAnchor = hex("A1 0A 00 0B 00 0C 00 0D");

const QByteArray kRun = vip("Alice") + vip("Bob") + vip("Eleonore K"); // 13 + 11 + 18 bytes

struct VipCase {
    const char* name;
    QByteArray block;
    QByteArray expected;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const VipCase& c, std::ostream* out) {
    *out << c.name;
}

class BlockVip : public ::testing::TestWithParam<VipCase> {};

TEST_P(BlockVip, CutsTheListOutInPlace) {
    const VipCase& c = GetParam();
    QByteArray block = c.block;
    QByteArray& result = BlockVIP(block);
    EXPECT_EQ(&result, &block) << "the block itself is changed and returned";
    EXPECT_EQ(toHex(block), toHex(c.expected));
}

// A first message whose list follows the anchor, then a second message.
const QByteArray kTail = message(hex("B4 13 02 00 68 69"));
const QByteArray kAnchoredBody = hex("0A") + filler(420) + kAnchor;

std::vector<VipCase> anchoredCases() {
    const QByteArray block = message(kAnchoredBody + kRun) + kTail;
    const QByteArray stray = hex("0A") + filler(420) + hex("D2") + filler(9);
    const QByteArray secondRun = filler(5) + kAnchor + vip("Zed");
    const QByteArray shortBlock = message(hex("0A") + filler(300) + kAnchor + kRun + filler(47));
    return {
        {"AnchoredRunOf42BytesGoes", block, message(kAnchoredBody) + kTail},
        {"ShortBlocksAreNeverExamined", shortBlock, shortBlock},
        {"UnanchoredD2IsPassedOver", message(stray + kAnchor + kRun) + kTail,
         message(stray + kAnchor) + kTail},
        {"OnlyTheFirstRunGoes", message(kAnchoredBody + kRun + secondRun),
         message(kAnchoredBody + secondRun)},
        // The list was split between two blocks: what is whole goes, the rest stays as it was.
        {"EntryCutByTheEndOfTheBlockStays",
         le16(kAnchoredBody.size() + kRun.size() + 40) + kAnchoredBody + vip("Alice") + vip("Bob") +
             vip("Eleonore K").left(9),
         le16(kAnchoredBody.size() + kRun.size() + 40 - 24) + kAnchoredBody +
             vip("Eleonore K").left(9)},
        // An anchored entry in a later message is not the first message's to lose: taking it out
        // would drive the first message's length below zero.
        {"EntryPastTheFirstMessageStays",
         message(hex("0A 01 02")) + message(filler(420) + kAnchor + kRun),
         message(hex("0A 01 02")) + message(filler(420) + kAnchor + kRun)},
    };
}

INSTANTIATE_TEST_SUITE_P(Anchored, BlockVip, ::testing::ValuesIn(anchoredCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The first game message of a 7.6-era server: the login, the map, inventory and stats, the skills
// message (0xA1 and 14 bytes), a text message, and last the VIP list. Nothing stands at the
// anchor's place, yet the list must go.
QByteArray firstGameMessageBody(const QByteArray& vipList) {
    QByteArray map = hex("64 64 00 64 00 07");
    for (int tile = 0; tile < 60; ++tile) {
        // ground item, a creature-free tile with an item id ending in D2, end of tile
        map += hex("66 01") + hex("D2 0B") + hex("00 FF");
        map += filler(4);
    }
    return hex("0A 39 30 00 00 32 00 00") + map + hex("78 01 D2 0B 78 03 C2 0B") +
           hex("A0 96 00 96 00 E8 03 00 00 0A 00 37 00 37 00 00 02 5F 00") +
           hex("A1 0A 00 0A 00 0A 00 0A 00 0A 00 0A 00 0A 00") + hex("B4 13") + le16(33) +
           "Your last visit was on 1 Jan 2005" + vipList;
}

std::vector<VipCase> firstGameMessageCases() {
    const QByteArray list = vip("Alice", 0) + vip("Bob", 1) + vip("Eleonore K", 2);
    const QByteArray withoutList = message(firstGameMessageBody({}));
    std::vector<VipCase> cases = {
        {"ListEndingTheMessageGoes", message(firstGameMessageBody(list)),
         le16(firstGameMessageBody(list).size() - 42) + firstGameMessageBody({})},
        {"MessageWithoutAListStays", withoutList, withoutList},
    };
    // Without the anchor the list is only taken for what it is when every entry is well formed
    // and the run closes the message.
    const std::pair<const char*, QByteArray> notAList[] = {
        {"EmptyName", list + vip("")},
        {"NameOf31Bytes", list + vip(QByteArray(31, 'x'))},
        {"UnprintableName", list + vip("Ab\x01", 1)},
        {"StatusOf3", list + vip("Carl", 3)},
        {"RunStopsShortOfTheEnd", list + hex("00")},
    };
    for (const auto& [name, bytes] : notAList) {
        const QByteArray block = message(firstGameMessageBody(bytes));
        cases.push_back({name, block, block});
    }
    // Nor when the message ends beyond the block: where the run would have to end is not there.
    const QByteArray longer =
        le16(firstGameMessageBody(list).size() + 5) + firstGameMessageBody(list);
    cases.push_back({"MessageGoesOnInTheNextBlock", longer, longer});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FirstGameMessage, BlockVip, ::testing::ValuesIn(firstGameMessageCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace kinorell
