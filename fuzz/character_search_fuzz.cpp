// Searches arbitrary saved replies for arbitrary names and compares the outcome with a plain,
// separately written search: a world is found only where a matching entry's address and port lie
// wholly inside the reply.

#include "proxy/login_messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// Offset of the world address of the first occurrence of `name` whose count byte matches.
std::optional<std::size_t> referenceSearch(const std::uint8_t* r, std::size_t size,
                                           const std::uint8_t* name, std::size_t n) {
    if (n == 0 || n > 255) {
        return std::nullopt;
    }
    for (std::size_t i = 2; i + n <= size; ++i) {
        if (r[i - 2] != n || std::memcmp(r + i, name, n) != 0) {
            continue;
        }
        const std::size_t q = i + n;
        if (q >= size || q + 2 + r[q] + 6 > size) {
            return std::nullopt;
        }
        return q + 2 + r[q];
    }
    return std::nullopt;
}

} // namespace

// Input: one byte n, then a name of n bytes (as many as there are), then the saved reply.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kinorell::protocol;
    if (size == 0) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* name = data + 1;
    const std::uint8_t* reply = data + 1 + n;
    const std::size_t replySize = size - 1 - n;

    const std::optional<WorldAddress> found = findCharacterWorld(
        QByteArrayView(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(replySize)),
        QByteArrayView(reinterpret_cast<const char*>(name), static_cast<qsizetype>(n)));
    const std::optional<std::size_t> at = referenceSearch(reply, replySize, name, n);

    require(found.has_value() == at.has_value());
    if (found) {
        require(*at + 6 <= replySize);
        const std::uint8_t* w = reply + *at;
        require(std::memcmp(found->octets.data(), w, 4) == 0);
        require(found->port == (w[4] | (w[5] << 8)));
        require(!found->dotted().isEmpty());
    }
    return 0;
}
