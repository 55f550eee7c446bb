#pragma once

// The game-protocol messages the simulated peers exchange, built and read the way a real client and
// real servers of the unencrypted protocol lay them out. Every builder returns one whole message,
// its 2-byte little-endian length field included.

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace kinorell::sim {

/// One character of a login server's character list: who, on which world, and where that world is.
struct SimCharacter {
    QByteArray name;
    QByteArray world;
    std::array<std::uint8_t, 4> address{127, 0, 0, 1};
    std::uint16_t port = 0;

    friend bool operator==(const SimCharacter&, const SimCharacter&) = default;
};

/// A body with its little-endian length field in front.
[[nodiscard]] QByteArray frame(QByteArrayView body);

/// Client to login server: type 0x01, OS 2, protocol version, file signatures, account number and
/// password (bytes 1 to 4 read 00 01 02 00).
[[nodiscard]] QByteArray loginRequest(std::uint32_t account, QByteArrayView password);

/// Client to game server: type 0x0A, OS 2, version, a flag, then the character name. Builds 1 and 2
/// put the name at offset 8 and the account after the password; builds 3 and 4 put the account
/// first, so the name's length sits at offset 12.
[[nodiscard]] QByteArray gameWorldLogin(QByteArrayView characterName, int clientVersion,
                                        std::uint32_t account = 0, QByteArrayView password = {});

/// Client to game server: the logout message (type 0x14).
[[nodiscard]] QByteArray logoutRequest();

/// Client to game server: the player says `text` aloud (type 0x96, speak class 1, the text).
[[nodiscard]] QByteArray sayRequest(QByteArrayView text);

/// Login server to client: the message of the day (0x14), then the character list (0x64) and the
/// premium days.
[[nodiscard]] QByteArray loginReply(QByteArrayView motd, const QList<SimCharacter>& characters,
                                    std::uint16_t premiumDays = 0);

/// What a client makes of a message whose type is 0x14: a text, and a character list when one
/// follows the text.
struct LoginReplyContents {
    QByteArray motd;
    bool hasCharacterList = false;
    QList<SimCharacter> characters;
};

/// Reads a login reply (or a plain 0x14 message box). Nothing when the message is not of type 0x14
/// or ends before the text or an entry it announces.
[[nodiscard]] std::optional<LoginReplyContents> parseLoginReply(QByteArrayView message);

/// The text of a message box (type 0x14 or 0x0A: type, 16-bit length, text) or of a status text
/// (type 0xB4: type, class, 16-bit length, text). Nothing for other messages or a short one.
[[nodiscard]] std::optional<QByteArray> messageText(QByteArrayView message);

/// The server's first game message (type 0x0A, longer than 400 bytes) with the player's VIP list in
/// it: 0xA1 eight bytes before the first entry, entries of 0xD2, a 4-byte id, the name and a status
/// byte. `withoutVip` is the same message as it must look with the list cut out: the entries gone
/// and the length field lowered by their size.
struct FirstGameMessage {
    QByteArray message;
    QByteArray withoutVip;
};
[[nodiscard]] FirstGameMessage firstGameMessage(std::uint32_t playerId,
                                                const QList<QByteArray>& vipNames);

/// A creature speaking (type 0xAA): the speaker's name and the text are plain in the message.
[[nodiscard]] QByteArray talkMessage(std::uint32_t statementId, QByteArrayView speaker,
                                     QByteArrayView text);

/// A creature appearing on a map square (type 0x6A), with its name.
[[nodiscard]] QByteArray creatureMessage(std::uint32_t creatureId, QByteArrayView name,
                                         std::uint8_t health);

/// A short message without names (type 0x8C, a creature's health), for traffic of small messages.
[[nodiscard]] QByteArray healthMessage(std::uint32_t creatureId, std::uint8_t health);

} // namespace kinorell::sim
