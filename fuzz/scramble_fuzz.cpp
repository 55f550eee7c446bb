// Blanks arbitrary names in arbitrary blocks. The block keeps its length, only bytes of listed
// names become zero, and no listed name without zero bytes is left in it.

#include "recorder/name_scrambler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

// Input: a count byte k (up to 7 names), then k names each as a length byte and that many bytes,
// then the block.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t at = 1;
    kinorell::ScrambleNameList names(1);
    for (int k = data[0] % 8; k > 0 && at < size; --k) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        names.emplace_back(reinterpret_cast<const char*>(data + at + 1),
                           static_cast<qsizetype>(length));
        at += 1 + length;
    }
    const QByteArray in(reinterpret_cast<const char*>(data + at),
                        static_cast<qsizetype>(size - at));
    QByteArray out = in;
    require(&kinorell::ScrambleText(out, names) == &out);

    require(out.size() == in.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        require(out[i] == in[i] || out[i] == '\0');
    }
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!names[i].isEmpty() && !names[i].contains('\0')) {
            require(!out.contains(names[i]));
        }
    }
    return 0;
}
