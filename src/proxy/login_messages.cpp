#include "proxy/login_messages.h"

#include "core/client_builds.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kinorell::protocol {
namespace {

/// The byte at `offset`, or nothing when the block ends before it.
std::optional<std::uint8_t> byteAt(QByteArrayView block, qsizetype offset) {
    if (offset < 0 || offset >= block.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(block[offset]);
}

/// Whether the block holds `expected` from `offset` on.
bool bytesAt(QByteArrayView block, qsizetype offset, std::string_view expected) {
    const auto size = static_cast<qsizetype>(expected.size());
    return offset >= 0 && block.size() - offset >= size &&
           block.sliced(offset, size) == QByteArrayView(expected.data(), size);
}

bool typeIs(QByteArrayView block, std::uint8_t type) {
    return messageType(block) == type;
}

constexpr qsizetype kAddressAndPortSize = 6;

} // namespace

std::optional<std::uint8_t> messageType(QByteArrayView block) {
    return byteAt(block, 2);
}

bool isLoginRequest(QByteArrayView block) {
    // Byte 1 is the high byte of the length: a login request is always shorter than 256 bytes.
    return bytesAt(block, 1, std::string_view("\x00\x01\x02\x00", 4));
}

bool isGameWorldLogin(QByteArrayView block) {
    return bytesAt(block, 2, std::string_view("\x0A\x02\x00", 3));
}

bool isLogout(QByteArrayView block) {
    return typeIs(block, kLogoutType);
}

bool isLoginReply(QByteArrayView block) {
    return typeIs(block, kLoginReplyType);
}

bool isVipCarrier(QByteArrayView block) {
    return typeIs(block, kVipCarrierType);
}

QString WorldAddress::dotted() const {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(octets[0])
        .arg(octets[1])
        .arg(octets[2])
        .arg(octets[3]);
}

int rewriteCharacterList(QByteArray& reply, const WorldAddress& replacement) {
    // Detach once, before any offset is read, so the view and the writes see the same bytes.
    char* const bytes = reply.data();
    const QByteArrayView block(bytes, reply.size());
    const auto motdLow = byteAt(block, 3);
    const auto motdHigh = byteAt(block, 4);
    if (!motdLow || !motdHigh) {
        return 0;
    }
    const qsizetype motdLength = *motdLow + 256 * qsizetype{*motdHigh};
    const auto count = byteAt(block, 6 + motdLength);
    if (!count) {
        return 0;
    }

    const char newBytes[kAddressAndPortSize] = {
        static_cast<char>(replacement.octets[0]),   static_cast<char>(replacement.octets[1]),
        static_cast<char>(replacement.octets[2]),   static_cast<char>(replacement.octets[3]),
        static_cast<char>(replacement.port & 0xFF), static_cast<char>(replacement.port >> 8)};

    // Strings are walked by the low byte of their count alone, as the client writes them: names
    // and world names never reach 256 bytes.
    qsizetype p = 7 + motdLength;
    int rewritten = 0;
    for (int entry = 0; entry < *count; ++entry) {
        const auto nameLength = byteAt(block, p);
        if (!nameLength) {
            break;
        }
        p += 2 + *nameLength;
        const auto worldLength = byteAt(block, p);
        if (!worldLength) {
            break;
        }
        p += 2 + *worldLength;
        // An entry cut short by the end of the reply is left as it is: writing part of an
        // address would hand the client neither the real world nor the relay.
        if (reply.size() - p < kAddressAndPortSize) {
            break;
        }
        std::copy(std::begin(newBytes), std::end(newBytes), bytes + p);
        p += kAddressAndPortSize;
        ++rewritten;
    }
    return rewritten;
}

std::optional<WorldAddress> findCharacterWorld(QByteArrayView savedReply, QByteArrayView name,
                                               QByteArray* worldName) {
    const qsizetype n = name.size();
    // A count byte cannot announce an empty name or one of 256 bytes or more.
    if (n == 0 || n > 255) {
        return std::nullopt;
    }
    const std::string_view haystack(savedReply.data(), static_cast<std::size_t>(savedReply.size()));
    const std::string_view needle(name.data(), static_cast<std::size_t>(n));

    std::size_t from = 0;
    while (true) {
        const std::size_t found = haystack.find(needle, from);
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        const auto at = static_cast<qsizetype>(found);
        if (byteAt(savedReply, at - 2) == n) {
            const qsizetype worldCount = at + n;
            const auto worldLength = byteAt(savedReply, worldCount);
            if (!worldLength) {
                return std::nullopt;
            }
            const qsizetype address = worldCount + 2 + *worldLength;
            if (savedReply.size() - address < kAddressAndPortSize) {
                return std::nullopt;
            }
            WorldAddress world;
            for (qsizetype i = 0; i < 4; ++i) {
                world.octets[static_cast<std::size_t>(i)] = *byteAt(savedReply, address + i);
            }
            world.port = static_cast<std::uint16_t>(*byteAt(savedReply, address + 4) |
                                                    (*byteAt(savedReply, address + 5) << 8));
            if (worldName) {
                *worldName = savedReply.sliced(worldCount + 2, *worldLength).toByteArray();
            }
            return world;
        }
        // The name inside a longer name, the message of the day or a world name: look again
        // from the byte after this occurrence's first byte.
        from = found + 1;
    }
}

std::optional<QByteArray> gameLoginCharacterName(QByteArrayView block, int clientVersion) {
    if (!isKnownBuild(clientVersion)) {
        return std::nullopt;
    }
    const qsizetype lengthAt =
        kClientBuilds[static_cast<std::size_t>(clientVersion)].nameLengthAt();
    const auto length = byteAt(block, lengthAt);
    const qsizetype nameAt = lengthAt + 2;
    if (!length || block.size() - nameAt < *length) {
        return std::nullopt;
    }
    return block.sliced(nameAt, *length).toByteArray();
}

std::optional<QByteArray> sayText(QByteArrayView block) {
    constexpr qsizetype kLengthAt = 4;
    constexpr qsizetype kTextAt = kLengthAt + 2;
    if (!typeIs(block, kTalkType) || byteAt(block, 3) != kSayClass || block.size() < kTextAt) {
        return std::nullopt;
    }
    const qsizetype length = *byteAt(block, kLengthAt) | (*byteAt(block, kLengthAt + 1) << 8);
    if (block.size() - kTextAt < length) {
        return std::nullopt;
    }
    return block.sliced(kTextAt, length).toByteArray();
}

} // namespace kinorell::protocol
