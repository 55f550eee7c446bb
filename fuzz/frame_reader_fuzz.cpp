// Feeds arbitrary bytes to the frame reader in reads of arbitrary sizes and checks that the
// messages it hands out, followed by the remainder at close, are exactly the bytes fed in.

#include "proxy/frame_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

// Input: one byte k, then k read sizes (one byte each, cycled), then the stream itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t sizeCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t* sizes = data + 1;
    if (std::all_of(sizes, sizes + sizeCount, [](std::uint8_t s) { return s == 0; })) {
        sizeCount = 0; // only empty reads would never get through the stream
    }
    const auto* stream = reinterpret_cast<const char*>(data + 1 + sizeCount);
    const auto streamSize = static_cast<qsizetype>(size - 1 - sizeCount);

    kinorell::FrameReader reader;
    QByteArray out;
    qsizetype at = 0;
    for (std::size_t i = 0; at < streamSize; ++i) {
        // A size of 0 is an empty read; with no sizes given the stream is one read.
        const qsizetype chunk = sizeCount == 0 ? streamSize : qsizetype{sizes[i % sizeCount]};
        const qsizetype n = std::min(chunk, streamSize - at);
        reader.feed(QByteArrayView(stream + at, n));
        at += n;
        while (std::optional<QByteArray> message = reader.nextMessage()) {
            require(message->size() >= 2);
            const auto announced = static_cast<std::uint8_t>((*message)[0]) |
                                   (static_cast<std::uint8_t>((*message)[1]) << 8);
            require(message->size() == 2 + announced);
            out.append(*message);
        }
    }
    const QByteArray rest = reader.takeRemainder();
    // What is left is short of a whole message, or the reader kept one back.
    if (rest.size() >= 2) {
        const auto announced =
            static_cast<std::uint8_t>(rest[0]) | (static_cast<std::uint8_t>(rest[1]) << 8);
        require(rest.size() < 2 + announced);
    }
    out.append(rest);
    require(out == QByteArrayView(stream, streamSize));
    require(reader.takeRemainder().isEmpty());
    return 0;
}
