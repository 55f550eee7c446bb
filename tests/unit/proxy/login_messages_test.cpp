#include "proxy/login_messages.h"
#include "support/hex.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kinorell::protocol {
namespace {

using test::hex;
using test::toHex;

const WorldAddress kRelay{{127, 0, 0, 1}, 7171};

// ---- Recognition ------------------------------------------------------------------------------

struct RecognitionCase {
    const char* name;
    const char* block;
    std::optional<std::uint8_t> type;
    bool loginRequest;
    bool gameWorldLogin;
    bool type14; // logout from the client, login reply from the login server
    bool vipCarrier;
};

void PrintTo(const RecognitionCase& c, std::ostream* os) {
    *os << c.name;
}

class Recognition : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(Recognition, LooksOnlyAtTheNamedBytes) {
    const RecognitionCase& c = GetParam();
    const QByteArray block = hex(c.block);
    EXPECT_EQ(messageType(block), c.type);
    EXPECT_EQ(isLoginRequest(block), c.loginRequest);
    EXPECT_EQ(isGameWorldLogin(block), c.gameWorldLogin);
    EXPECT_EQ(isLogout(block), c.type14);
    EXPECT_EQ(isLoginReply(block), c.type14);
    EXPECT_EQ(isVipCarrier(block), c.vipCarrier);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Recognition,
    ::testing::Values(
        RecognitionCase{"LoginRequest", "0B 00 01 02 00 F8 02 01 00 00 00 00 00", 0x01, true, false,
                        false, false},
        RecognitionCase{"LoginRequestOf256BytesIsNot", "00 01 01 02 00 F8 02", 0x01, false, false,
                        false, false},
        RecognitionCase{"LoginRequestCutShort", "0B 00 01 02", 0x01, false, false, false, false},
        RecognitionCase{"LoginRequestOtherVersionField", "0B 00 01 03 00", 0x01, false, false,
                        false, false},
        RecognitionCase{"GameWorldLogin", "13 00 0A 02 00 F8 02 00 01 00 00 00 03 00 42 6F 62",
                        0x0A, false, true, false, true},
        RecognitionCase{"TypeOAWithoutTheTwo", "05 00 0A 03 00 61 62", 0x0A, false, false, false,
                        true},
        RecognitionCase{"GameWorldLoginCutShort", "13 00 0A 02", 0x0A, false, false, false, true},
        RecognitionCase{"Logout", "01 00 14", 0x14, false, false, true, false},
        RecognitionCase{"LoginReplyHead", "20 00 14 03 00 61 62 63 64 01", 0x14, false, false, true,
                        false},
        RecognitionCase{"MidPacket14TakenAsType", "62 63 14 99", 0x14, false, false, true, false},
        RecognitionCase{"LengthOnly", "01 00", std::nullopt, false, false, false, false},
        RecognitionCase{"Empty", "", std::nullopt, false, false, false, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- A login reply to rewrite and search ------------------------------------------------------

struct Character {
    QByteArray name;
    QByteArray world;
    WorldAddress address;
};

struct BuiltReply {
    QByteArray bytes;
    std::vector<qsizetype> addressAt; // offset of each entry's address
};

void appendString(QByteArray& out, const QByteArray& text) {
    out.append(static_cast<char>(text.size() & 0xFF)).append(static_cast<char>(text.size() >> 8));
    out.append(text);
}

/// A login reply as a login server sends it; `count` overrides the number of entries announced.
BuiltReply loginReply(const QByteArray& motd, const std::vector<Character>& characters,
                      const QByteArray& after = {}, std::optional<int> count = std::nullopt) {
    BuiltReply reply;
    QByteArray body;
    body.append('\x14');
    appendString(body, motd);
    body.append('\x64');
    body.append(static_cast<char>(count.value_or(static_cast<int>(characters.size()))));
    for (const Character& c : characters) {
        appendString(body, c.name);
        appendString(body, c.world);
        reply.addressAt.push_back(2 + body.size());
        for (std::uint8_t octet : c.address.octets) {
            body.append(static_cast<char>(octet));
        }
        body.append(static_cast<char>(c.address.port & 0xFF))
            .append(static_cast<char>(c.address.port >> 8));
    }
    body.append(after);
    reply.bytes.append(static_cast<char>(body.size() & 0xFF))
        .append(static_cast<char>(body.size() >> 8));
    reply.bytes.append(body);
    return reply;
}

// ---- Rewriting the character list -------------------------------------------------------------

TEST(RewriteCharacterList, WritesTheRelayOverEveryWorld) {
    // Message of the day "hi", two characters on two worlds, then a premium-days field.
    QByteArray reply = hex("2A 00 14 02 00 68 69 64 02"
                           "03 00 42 6F 62 04 00 41 6E 74 61 C0 A8 00 0A 03 1C"
                           "02 00 4A 6F 04 00 53 65 63 75 5B 2A 17 03 04 1C"
                           "05 00");
    const QByteArray expected = hex("2A 00 14 02 00 68 69 64 02"
                                    "03 00 42 6F 62 04 00 41 6E 74 61 7F 00 00 01 03 1C"
                                    "02 00 4A 6F 04 00 53 65 63 75 7F 00 00 01 03 1C"
                                    "05 00");
    EXPECT_EQ(rewriteCharacterList(reply, kRelay), 2);
    EXPECT_EQ(toHex(reply), toHex(expected));
}

TEST(RewriteCharacterList, ReadsTheMessageOfTheDayLengthFromBothBytes) {
    const Character knight{"Knight", "Antica", {{10, 1, 2, 3}, 7172}};
    BuiltReply built = loginReply(QByteArray(300, 'm'), {knight, knight}, hex("1E 00"));
    QByteArray reply = built.bytes;

    EXPECT_EQ(rewriteCharacterList(reply, kRelay), 2);
    QByteArray expected = built.bytes;
    for (qsizetype at : built.addressAt) {
        expected.replace(at, 6, hex("7F 00 00 01 03 1C"));
    }
    EXPECT_EQ(toHex(reply), toHex(expected));
}

TEST(RewriteCharacterList, NoCharactersChangeNothing) {
    QByteArray reply = loginReply("Welcome", {}, hex("1E 00")).bytes;
    const QByteArray before = reply;
    EXPECT_EQ(rewriteCharacterList(reply, kRelay), 0);
    EXPECT_EQ(reply, before);
}

TEST(RewriteCharacterList, WalksAll255Entries) {
    std::vector<Character> characters;
    for (int i = 0; i < 255; ++i) {
        characters.push_back(
            {QByteArray(1 + i % 30, 'a'), QByteArray(1 + i % 7, 'w'), {{1, 2, 3, 4}, 7172}});
    }
    const BuiltReply built = loginReply("motd", characters, hex("AA BB"));
    QByteArray reply = built.bytes;

    EXPECT_EQ(rewriteCharacterList(reply, kRelay), 255);
    EXPECT_EQ(reply.size(), built.bytes.size());
    for (qsizetype at : built.addressAt) {
        ASSERT_EQ(toHex(reply.sliced(at, 6)), "7F 00 00 01 03 1C") << "at " << at;
    }
    EXPECT_EQ(toHex(reply.last(2)), "AA BB");
}

TEST(RewriteCharacterList, ACutReplyIsRewrittenOnlyAsFarAsItReaches) {
    const BuiltReply built = loginReply("motd", {{"Alice", "Antica", {{10, 0, 0, 1}, 7172}},
                                                 {"Bob", "Secura", {{10, 0, 0, 2}, 7173}},
                                                 {"Carol", "Nova", {{10, 0, 0, 3}, 7174}}});
    for (qsizetype cut = 0; cut <= built.bytes.size(); ++cut) {
        QByteArray reply = built.bytes.first(cut);
        // Reserve room behind the end, so a write past it would not crash but would show.
        reply.reserve(cut + 64);
        const int rewritten = rewriteCharacterList(reply, kRelay);

        QByteArray expected = built.bytes.first(cut);
        int whole = 0;
        for (qsizetype at : built.addressAt) {
            if (at + 6 <= cut) {
                expected.replace(at, 6, hex("7F 00 00 01 03 1C"));
                ++whole;
            }
        }
        ASSERT_EQ(reply.size(), cut);
        ASSERT_EQ(toHex(reply), toHex(expected)) << "cut at " << cut;
        ASSERT_EQ(rewritten, whole) << "cut at " << cut;
        ASSERT_EQ(reply.constData()[cut], '\0') << "cut at " << cut;
    }
}

TEST(RewriteCharacterList, ACountBeyondTheEntriesStopsAtTheEnd) {
    const BuiltReply built =
        loginReply("motd", {{"Alice", "Antica", {{10, 0, 0, 1}, 7172}}}, {}, 200);
    QByteArray reply = built.bytes;
    EXPECT_EQ(rewriteCharacterList(reply, kRelay), 1);
    EXPECT_EQ(reply.size(), built.bytes.size());
}

TEST(RewriteCharacterList, LeavesOtherHoldersOfTheBytesAlone) {
    // The relay keeps the reply as it came and sends a rewritten copy.
    const QByteArray saved = loginReply("motd", {{"Alice", "Antica", {{10, 0, 0, 1}, 7172}}}).bytes;
    QByteArray sent = saved;
    EXPECT_EQ(rewriteCharacterList(sent, kRelay), 1);
    EXPECT_NE(sent, saved);
    EXPECT_EQ(findCharacterWorld(saved, "Alice"), (WorldAddress{{10, 0, 0, 1}, 7172}));
}

// ---- Finding a character's world --------------------------------------------------------------

struct SearchCase {
    const char* name;
    QByteArray reply;
    QByteArray character;
    std::optional<WorldAddress> world;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class CharacterSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(CharacterSearch, FindsTheEntryWhoseCountMatches) {
    const SearchCase& c = GetParam();
    const std::optional<WorldAddress> found = findCharacterWorld(c.reply, c.character);
    ASSERT_EQ(found.has_value(), c.world.has_value());
    if (found) {
        EXPECT_EQ(found->dotted(), c.world->dotted());
        EXPECT_EQ(found->port, c.world->port);
    }
}

const WorldAddress kAntica{{192, 168, 0, 10}, 7171};
const WorldAddress kSecura{{91, 42, 23, 3}, 7172};
const QByteArray kTwoWorlds =
    loginReply("hi", {{"Bobby", "Antica", kAntica}, {"Bob", "Secura", kSecura}}).bytes;

INSTANTIATE_TEST_SUITE_P(
    Replies, CharacterSearch,
    ::testing::Values(
        SearchCase{"ByteExample",
                   hex("28 00 14 02 00 68 69 64 02"
                       "03 00 42 6F 62 04 00 41 6E 74 61 C0 A8 00 0A 03 1C"
                       "02 00 4A 6F 04 00 53 65 63 75 5B 2A 17 03 04 1C"),
                   "Jo", WorldAddress{{91, 42, 23, 3}, 7172}},
        SearchCase{"LongerNameListedFirst", kTwoWorlds, "Bob", kSecura},
        SearchCase{"TheLongerNameItself", kTwoWorlds, "Bobby", kAntica},
        SearchCase{"InsideTheMessageOfTheDay",
                   loginReply("Bob is back", {{"Bob", "Secura", kSecura}}).bytes, "Bob", kSecura},
        SearchCase{
            "InsideAWorldName",
            loginReply("hi", {{"Ann", "Bobania", kAntica}, {"Bob", "Secura", kSecura}}).bytes,
            "Bob", kSecura},
        // The search goes on from the byte after a passed-over occurrence's first byte, so an
        // occurrence overlapping it is still seen (only the count's low byte is ever read).
        SearchCase{"OverlapsAPassedOverOccurrence",
                   hex("13 00 14 00 00 64 01 02 61 61 61 02 00 57 57 0A 00 00 01 1B 1C"), "aa",
                   WorldAddress{{10, 0, 0, 1}, 7195}},
        SearchCase{"Absent", kTwoWorlds, "Alice", std::nullopt},
        SearchCase{"ComparedByteForByte", kTwoWorlds, "bob", std::nullopt},
        SearchCase{"EmptyName", kTwoWorlds, "", std::nullopt},
        SearchCase{"EndsBeforeThePort", kTwoWorlds.chopped(1), "Bob", std::nullopt},
        SearchCase{"EndsAfterThePort", kTwoWorlds, "Bob", kSecura},
        SearchCase{"EndsAfterTheName", kTwoWorlds.chopped(14), "Bob", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WorldAddress, IsWrittenInDottedDecimal) {
    EXPECT_EQ(WorldAddress({{192, 168, 0, 255}, 7171}).dotted(), QStringLiteral("192.168.0.255"));
}

// ---- The character name of a game-world login -------------------------------------------------

struct NameCase {
    const char* name;
    int clientVersion;
    const char* block;
    std::optional<QByteArray> character;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class GameLoginName : public ::testing::TestWithParam<NameCase> {};

TEST_P(GameLoginName, TakesTheNameFromTheBuildsLayout) {
    const NameCase& c = GetParam();
    EXPECT_EQ(gameLoginCharacterName(hex(c.block), c.clientVersion), c.character);
}

// Short layout: 2 length, 0A, 02 00, 3 more bytes, name at 8. Long: 4 more bytes, name at 12.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GameLoginName,
    ::testing::Values(
        NameCase{"ShortLayoutBuild1", 1, "0D 00 0A 02 00 01 02 03 03 00 42 6F 62 01 00 70", "Bob"},
        NameCase{"ShortLayoutBuild2", 2, "0D 00 0A 02 00 01 02 03 03 00 42 6F 62 01 00 70", "Bob"},
        NameCase{"LongLayoutBuild3", 3, "11 00 0A 02 00 F8 02 00 01 00 00 00 03 00 42 6F 62",
                 "Bob"},
        NameCase{"LongLayoutBuild4", 4, "11 00 0A 02 00 F8 02 00 01 00 00 00 03 00 42 6F 62",
                 "Bob"},
        NameCase{"NameEndsTheBlock", 1, "0B 00 0A 02 00 01 02 03 03 00 42 6F 62", "Bob"},
        NameCase{"EmptyName", 3, "0B 00 0A 02 00 F8 02 00 01 00 00 00 00 00", ""},
        NameCase{"HighLengthByteSkipped", 1, "0B 00 0A 02 00 01 02 03 02 01 41 42", "AB"},
        NameCase{"OneByteShortOfTheName", 1, "0B 00 0A 02 00 01 02 03 03 00 42 6F", std::nullopt},
        NameCase{"EndsBeforeTheLength", 3, "0B 00 0A 02 00 F8 02 00 01 00 00 00", std::nullopt},
        NameCase{"UnknownBuild0", 0, "0D 00 0A 02 00 01 02 03 03 00 42 6F 62", std::nullopt},
        NameCase{"LongLayoutBuild7", 7, "11 00 0A 02 00 02 00 F8 02 00 00 00 03 00 42 6F 62",
                 "Bob"},
        NameCase{"UnknownBuild8", 8, "11 00 0A 02 00 02 00 F8 02 00 00 00 03 00 42 6F 62",
                 std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- What the player says --------------------------------------------------------------------

struct SayCase {
    const char* name;
    const char* block;
    std::optional<QByteArray> text;
};

void PrintTo(const SayCase& c, std::ostream* os) {
    *os << c.name;
}

class SayText : public ::testing::TestWithParam<SayCase> {};

TEST_P(SayText, ReadsOnlyANormalSayThatFitsItsBlock) {
    const SayCase& c = GetParam();
    EXPECT_EQ(sayText(hex(c.block)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SayText,
    ::testing::Values(
        SayCase{"Say", "08 00 96 01 04 00 21 67 6F 20", "!go "},
        SayCase{"EmptyText", "04 00 96 01 00 00", ""},
        SayCase{"LengthFromBothBytes", "05 00 96 01 01 00 41", "A"},
        SayCase{"TrailingBytesLeftAlone", "07 00 96 01 01 00 41 42 43", "A"},
        SayCase{"LengthPastTheEnd", "07 00 96 01 05 00 41 42 43", std::nullopt},
        SayCase{"HighLengthBytePastTheEnd", "07 00 96 01 01 01 41 42 43", std::nullopt},
        SayCase{"EndsInTheLength", "03 00 96 01 01", std::nullopt},
        SayCase{"EndsAfterTheClass", "02 00 96 01", std::nullopt},
        SayCase{"EndsAfterTheType", "01 00 96", std::nullopt},
        // A whisper or a yell carries its text the same way but is not for us; a private message
        // (class 4) carries the receiver first.
        SayCase{"Whisper", "05 00 96 02 01 00 21", std::nullopt},
        SayCase{"PrivateMessage", "0A 00 96 04 03 00 42 6F 62 01 00 21", std::nullopt},
        SayCase{"OtherMessage", "05 00 97 01 01 00 21", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace kinorell::protocol
