// Rewrites arbitrary bytes as a login reply and checks the result against a plain, separately
// written walk of the character list: the size never changes, and the only bytes that change are
// the address and port of entries that lie wholly inside the block.

#include "proxy/login_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// Offsets of the address of every entry that fits wholly, walking as the relay does.
std::vector<std::size_t> addressOffsets(const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets;
    if (b.size() < 5) {
        return offsets;
    }
    const std::size_t motd = b[3] + 256u * b[4];
    if (6 + motd >= b.size()) {
        return offsets;
    }
    const unsigned count = b[6 + motd];
    std::size_t p = 7 + motd;
    for (unsigned i = 0; i < count; ++i) {
        for (int string = 0; string < 2; ++string) {
            if (p >= b.size()) {
                return offsets;
            }
            p += 2 + b[p];
        }
        if (p + 6 > b.size()) {
            return offsets;
        }
        offsets.push_back(p);
        p += 6;
    }
    return offsets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kinorell::protocol;
    const std::vector<std::uint8_t> original(data, data + size);
    QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray shared = reply; // the relay keeps the reply as it came
    const WorldAddress relay{{127, 0, 0, 1}, 7171};

    const int rewritten = rewriteCharacterList(reply, relay);

    const std::vector<std::size_t> offsets = addressOffsets(original);
    require(rewritten == static_cast<int>(offsets.size()));
    require(reply.size() == static_cast<qsizetype>(size));
    require(shared ==
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    std::vector<bool> mayChange(size, false);
    const std::uint8_t expected[6] = {0x7F, 0x00, 0x00, 0x01, 0x03, 0x1C};
    for (std::size_t at : offsets) {
        for (std::size_t i = 0; i < 6; ++i) {
            mayChange[at + i] = true;
            require(static_cast<std::uint8_t>(reply[static_cast<qsizetype>(at + i)]) ==
                    expected[i]);
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (!mayChange[i]) {
            require(static_cast<std::uint8_t>(reply[static_cast<qsizetype>(i)]) == original[i]);
        }
    }

    // The other readers of client and server blocks take the same arbitrary bytes.
    (void)isLoginRequest(reply);
    (void)isGameWorldLogin(reply);
    (void)isLogout(reply);
    (void)isVipCarrier(reply);
    for (int version = 0; version <= 5; ++version) {
        if (const auto name = gameLoginCharacterName(shared, version)) {
            require(name->size() <= shared.size());
        }
    }
    return 0;
}
