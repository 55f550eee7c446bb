#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kinorell::protocol {

/// The few bytes of the game protocol that the relay reads or rewrites. A block is one whole
/// message (see FrameReader); offsets are 0-based from its length field; a test that would read
/// past the end of a block does not match.

/// Message types at offset 2.
inline constexpr std::uint8_t kLoginReplyType = 0x14; ///< server: message of the day + characters
inline constexpr std::uint8_t kLogoutType = 0x14;     ///< client: logout
inline constexpr std::uint8_t kVipCarrierType = 0x0A; ///< server: first game data, VIP list inside
inline constexpr std::uint8_t kCharacterListType = 0x64;

/// The message type (byte 2), if the block has one.
[[nodiscard]] std::optional<std::uint8_t> messageType(QByteArrayView block);

/// Client to login server: bytes 1 to 4 are 00 01 02 00.
[[nodiscard]] bool isLoginRequest(QByteArrayView block);

/// Client to game server: bytes 2 to 4 are 0A 02 00.
[[nodiscard]] bool isGameWorldLogin(QByteArrayView block);

/// Client to game server: byte 2 is 0x14.
[[nodiscard]] bool isLogout(QByteArrayView block);

/// Login server to client: byte 2 is 0x14.
[[nodiscard]] bool isLoginReply(QByteArrayView block);

/// Server to client: byte 2 is 0x0A, the message that carries the VIP list.
[[nodiscard]] bool isVipCarrier(QByteArrayView block);

/// A game world's address as a character list gives it.
struct WorldAddress {
    std::array<std::uint8_t, 4> octets{};
    std::uint16_t port = 0;

    /// The address in dotted decimal, "a.b.c.d".
    [[nodiscard]] QString dotted() const;
    friend bool operator==(const WorldAddress&, const WorldAddress&) = default;
};

/// Rewrites, in place, the address and port of every character entry of a login reply to
/// `replacement`. The message of the day, the names and whatever follows the list are left alone.
/// Stops at the end of the block: never writes past it and never changes its length. Returns the
/// number of entries rewritten.
int rewriteCharacterList(QByteArray& reply, const WorldAddress& replacement);

/// Finds the world of the character named `name` in a saved login reply: the first occurrence of
/// the name whose count byte (two places before it) equals its length. Nothing when the name is
/// absent or the reply ends before the world's address and port. The world's name goes to
/// `worldName` when given.
[[nodiscard]] std::optional<WorldAddress>
findCharacterWorld(QByteArrayView savedReply, QByteArrayView name, QByteArray* worldName = nullptr);

/// The character name of a game-world login, where the client build's layout puts it: for builds
/// 1 and 2 its length byte is at offset 8 and the name at 10, for builds 3 to 7 at 12 and 14.
/// Nothing when the block is shorter than the name it announces or the build is unknown.
[[nodiscard]] std::optional<QByteArray> gameLoginCharacterName(QByteArrayView block,
                                                               int clientVersion);

/// Client to game server: something the player says (type 0x96, a speak-class byte, then what the
/// class carries). Only the normal say (class 1) is read: a 16-bit length and the text. The other
/// classes put a receiver or a channel before the text.
inline constexpr std::uint8_t kTalkType = 0x96;
inline constexpr std::uint8_t kSayClass = 0x01;

/// The text of a normal say. Nothing for another message, another speak class, or a block that
/// ends before its text does; bytes after the text are not looked at.
[[nodiscard]] std::optional<QByteArray> sayText(QByteArrayView block);

} // namespace kinorell::protocol
