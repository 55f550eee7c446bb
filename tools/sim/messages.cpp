#include "sim/messages.h"

namespace kinorell::sim {
namespace {

constexpr std::uint16_t kOperatingSystem = 2;
constexpr std::uint16_t kProtocolVersion = 760;

void appendU8(QByteArray& out, std::uint8_t value) {
    out.append(static_cast<char>(value));
}

void appendU16(QByteArray& out, std::uint16_t value) {
    appendU8(out, static_cast<std::uint8_t>(value & 0xFF));
    appendU8(out, static_cast<std::uint8_t>(value >> 8));
}

void appendU32(QByteArray& out, std::uint32_t value) {
    appendU16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    appendU16(out, static_cast<std::uint16_t>(value >> 16));
}

void appendString(QByteArray& out, QByteArrayView text) {
    appendU16(out, static_cast<std::uint16_t>(text.size()));
    out.append(text);
}

void appendPosition(QByteArray& out, std::uint16_t x, std::uint16_t y, std::uint8_t z) {
    appendU16(out, x);
    appendU16(out, y);
    appendU8(out, z);
}

/// Reads little-endian fields from a message and remembers whether any read ran past its end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes, qsizetype start = 0)
        : m_bytes(bytes)
        , m_pos(start) {}

    std::uint8_t u8() {
        if (m_pos + 1 > m_bytes.size()) {
            m_failed = true;
            return 0;
        }
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    std::uint16_t u16() {
        const auto low = u8();
        const auto high = u8();
        return static_cast<std::uint16_t>(low | (high << 8));
    }
    QByteArray string() {
        const auto length = u16();
        if (m_failed || m_pos + length > m_bytes.size()) {
            m_failed = true;
            return {};
        }
        QByteArray text = m_bytes.sliced(m_pos, length).toByteArray();
        m_pos += length;
        return text;
    }
    [[nodiscard]] bool atEnd() const { return m_pos >= m_bytes.size(); }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] std::uint8_t peek() const {
        return atEnd() ? 0 : static_cast<std::uint8_t>(m_bytes[m_pos]);
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

std::uint8_t typeOf(QByteArrayView message) {
    return message.size() > 2 ? static_cast<std::uint8_t>(message[2]) : 0;
}

} // namespace

QByteArray frame(QByteArrayView body) {
    QByteArray out;
    out.reserve(body.size() + 2);
    appendU16(out, static_cast<std::uint16_t>(body.size()));
    out.append(body);
    return out;
}

QByteArray loginRequest(std::uint32_t account, QByteArrayView password) {
    QByteArray body;
    appendU8(body, 0x01);
    appendU16(body, kOperatingSystem);
    appendU16(body, kProtocolVersion);
    // The signatures of the client's data, sprite and picture files.
    appendU32(body, 0x439D5A33);
    appendU32(body, 0x439C6B37);
    appendU32(body, 0x4300F1A5);
    appendU32(body, account);
    appendString(body, password);
    return frame(body);
}

QByteArray gameWorldLogin(QByteArrayView characterName, int clientVersion, std::uint32_t account,
                          QByteArrayView password) {
    QByteArray body;
    appendU8(body, 0x0A);
    appendU16(body, kOperatingSystem);
    appendU16(body, kProtocolVersion);
    appendU8(body, 0); // not a gamemaster
    if (clientVersion >= 3) {
        appendU32(body, account);
        appendString(body, characterName);
        appendString(body, password);
    } else {
        appendString(body, characterName);
        appendString(body, password);
        appendU32(body, account);
    }
    return frame(body);
}

QByteArray logoutRequest() {
    return frame(QByteArrayView("\x14", 1));
}

QByteArray sayRequest(QByteArrayView text) {
    QByteArray body;
    appendU8(body, 0x96);
    appendU8(body, 0x01);
    appendString(body, text);
    return frame(body);
}

QByteArray loginReply(QByteArrayView motd, const QList<SimCharacter>& characters,
                      std::uint16_t premiumDays) {
    QByteArray body;
    appendU8(body, 0x14);
    appendString(body, motd);
    appendU8(body, 0x64);
    appendU8(body, static_cast<std::uint8_t>(characters.size()));
    for (const SimCharacter& character : characters) {
        appendString(body, character.name);
        appendString(body, character.world);
        for (const std::uint8_t octet : character.address) {
            appendU8(body, octet);
        }
        appendU16(body, character.port);
    }
    appendU16(body, premiumDays);
    return frame(body);
}

std::optional<LoginReplyContents> parseLoginReply(QByteArrayView message) {
    if (typeOf(message) != 0x14) {
        return std::nullopt;
    }
    Reader reader(message, 3);
    LoginReplyContents contents;
    contents.motd = reader.string();
    if (reader.failed()) {
        return std::nullopt;
    }
    if (reader.atEnd() || reader.peek() != 0x64) {
        return contents;
    }
    reader.u8();
    contents.hasCharacterList = true;
    const int count = reader.u8();
    for (int i = 0; i < count; ++i) {
        SimCharacter character;
        character.name = reader.string();
        character.world = reader.string();
        for (std::uint8_t& octet : character.address) {
            octet = reader.u8();
        }
        character.port = reader.u16();
        if (reader.failed()) {
            return std::nullopt;
        }
        contents.characters.append(character);
    }
    return contents;
}

std::optional<QByteArray> messageText(QByteArrayView message) {
    const auto type = typeOf(message);
    if (type != 0x14 && type != 0x0A && type != 0xB4) {
        return std::nullopt;
    }
    Reader reader(message, type == 0xB4 ? 4 : 3);
    QByteArray text = reader.string();
    if (reader.failed()) {
        return std::nullopt;
    }
    return text;
}

FirstGameMessage firstGameMessage(std::uint32_t playerId, const QList<QByteArray>& vipNames) {
    // Everything before the VIP list: the player's id, the map around the player and the skills.
    // The filler never holds 0xA1 or 0xD2, so the list found is the one placed below, and it sits
    // well past the first 400 bytes of the message.
    QByteArray head;
    appendU8(head, 0x0A);
    appendU32(head, playerId);
    appendU16(head, 0x32); // the client's beat
    appendU8(head, 0);     // cannot report bugs
    appendU8(head, 0x64);  // map description
    appendPosition(head, 32097, 32219, 7);
    for (int i = 0; head.size() < 430; ++i) {
        appendU8(head, static_cast<std::uint8_t>((i * 7 + 3) % 0xA0));
    }
    appendU8(head, 0xA1); // skills: seven values follow
    for (int i = 0; i < 7; ++i) {
        appendU8(head, static_cast<std::uint8_t>(10 + i));
    }

    QByteArray entries;
    std::uint32_t vipId = 0x10000001;
    for (const QByteArray& name : vipNames) {
        appendU8(entries, 0xD2);
        appendU32(entries, vipId++);
        appendString(entries, name);
        appendU8(entries, static_cast<std::uint8_t>(vipId & 1)); // online or not
    }

    QByteArray tail;
    appendU8(tail, 0x82); // world light
    appendU8(tail, 0xFF);
    appendU8(tail, 0xD7);

    return {frame(head + entries + tail), frame(head + tail)};
}

QByteArray talkMessage(std::uint32_t statementId, QByteArrayView speaker, QByteArrayView text) {
    QByteArray body;
    appendU8(body, 0xAA);
    appendU32(body, statementId);
    appendString(body, speaker);
    appendU8(body, 0x01); // says
    appendPosition(body, 32097, 32219, 7);
    appendString(body, text);
    return frame(body);
}

QByteArray creatureMessage(std::uint32_t creatureId, QByteArrayView name, std::uint8_t health) {
    QByteArray body;
    appendU8(body, 0x6A);
    appendPosition(body, 32098, 32220, 7);
    appendU16(body, 0x61); // a creature the client does not know yet
    appendU32(body, 0);    // none to forget
    appendU32(body, creatureId);
    appendString(body, name);
    appendU8(body, health);
    appendU8(body, 2);    // facing south
    appendU16(body, 128); // outfit and its four colours
    for (const int colour : {78, 69, 58, 76}) {
        appendU8(body, static_cast<std::uint8_t>(colour));
    }
    appendU8(body, 0); // no light
    appendU8(body, 0);
    appendU16(body, 220); // speed
    appendU8(body, 0);    // no skull
    appendU8(body, 0);    // no party shield
    return frame(body);
}

QByteArray healthMessage(std::uint32_t creatureId, std::uint8_t health) {
    QByteArray body;
    appendU8(body, 0x8C);
    appendU32(body, creatureId);
    appendU8(body, health);
    return frame(body);
}

} // namespace kinorell::sim
