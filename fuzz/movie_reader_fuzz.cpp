// Reads arbitrary bytes as a movie file. A refused file must leave the movie in memory as it was;
// an accepted one must write back to exactly the bytes that were read, in the same order.

#include "movie/movie_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The reader's limit, lowered so that the fuzzer reaches the refusal of a movie that is too
// large with inputs of its own size.
constexpr qint64 kFuzzMaxFileSize = 4096;

kinorell::Movie oldMovie() {
    kinorell::Movie movie;
    movie.append(12, QByteArrayView("old"));
    return movie;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    const kinorell::Movie before = oldMovie();
    kinorell::Movie movie = before;
    QString error;
    if (!kinorell::readMovie(buffer, bytes.size(), movie, &error, kFuzzMaxFileSize)) {
        require(!error.isEmpty());
        require(movie == before);
        return 0;
    }
    const kinorell::MoviePacket placeholder = movie.packet(0);
    require(placeholder.lngTime == 0 && placeholder.strData.isEmpty());
    // Every packet is reachable, in order and out of it, and lies inside the records.
    qint64 total = 0;
    for (std::int32_t i = movie.packetCount(); i >= 1; --i) {
        const kinorell::MoviePacket packet = movie.packet(i);
        require(packet.strData.data() >= movie.records().constData() &&
                packet.strData.data() + packet.strData.size() <=
                    movie.records().constData() + movie.records().size());
        total += kinorell::Movie::kRecordHeaderSize + packet.strData.size();
    }
    require(total == movie.records().size());
    require(kinorell::kMovieHeaderSize + total <= kFuzzMaxFileSize);
    const QByteArray written = kinorell::serializeMovie(movie);
    require(written.size() <= bytes.size());
    require(written == bytes.left(written.size()));
    return 0;
}
