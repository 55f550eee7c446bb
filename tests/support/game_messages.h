#pragma once

// Messages as the game client and the servers send them, for tests that drive the relay.

#include "support/hex.h"

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace kinorell::test {

/// A login request: bytes 1 to 4 are 00 01 02 00; the account and password follow.
inline QByteArray loginRequest() {
    return hex("0E 00 01 02 00 F8 02 39 30 00 00 06 00 73 65 63 72 65");
}

/// A game-world login of a build-4 client for `name` (length byte at 12, name from 14).
inline QByteArray gameLogin(const QByteArray& name) {
    QByteArray block = hex("00 00 0A 02 00 F8 02 00 00 00 00 00");
    block.append(static_cast<char>(name.size())).append('\0').append(name);
    block.append(hex("06 00")).append("secret");
    block[0] = static_cast<char>(block.size() - 2);
    return block;
}

struct Character {
    QByteArray name;
    QByteArray world;
    QByteArray address; // 4 octets
    std::uint16_t port;
};

/// A login reply: the message of the day, then the character list.
inline QByteArray loginReply(const QByteArray& motd, const std::vector<Character>& characters) {
    QByteArray body;
    body.append('\x14').append(static_cast<char>(motd.size())).append('\0').append(motd);
    body.append('\x64').append(static_cast<char>(characters.size()));
    for (const Character& c : characters) {
        body.append(static_cast<char>(c.name.size())).append('\0').append(c.name);
        body.append(static_cast<char>(c.world.size())).append('\0').append(c.world);
        body.append(c.address);
        body.append(static_cast<char>(c.port & 0xFF)).append(static_cast<char>(c.port >> 8));
    }
    QByteArray block;
    block.append(static_cast<char>(body.size() & 0xFF))
        .append(static_cast<char>(body.size() >> 8))
        .append(body);
    return block;
}

} // namespace kinorell::test
