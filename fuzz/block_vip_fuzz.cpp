// Cuts the VIP list out of arbitrary blocks. Whatever the bytes, the result is the block with at
// most one run of bytes taken out at offset 400 or later, the first message's length field
// lowered by exactly that many bytes, and nothing else changed.

#include "recorder/vip_filter.h"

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

qsizetype lengthField(const QByteArray& a) {
    return static_cast<unsigned char>(a[0]) + 256 * static_cast<unsigned char>(a[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QByteArray out = in;
    require(&kinorell::BlockVIP(out) == &out);

    require(out.size() <= in.size());
    const qsizetype removed = in.size() - out.size();
    if (removed == 0) {
        require(out == in);
        return 0;
    }
    require(in.size() > 400);
    require(lengthField(in) >= removed);
    require(lengthField(out) == lengthField(in) - removed);

    // The bytes before the removed run and the bytes after it are the input's own.
    qsizetype prefix = 2;
    while (prefix < out.size() && out[prefix] == in[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < out.size() - 2 && out[out.size() - 1 - suffix] == in[in.size() - 1 - suffix]) {
        ++suffix;
    }
    require(prefix >= 400);
    require(prefix + suffix >= out.size());
    return 0;
}
