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

bool samePackets(const kinorell::MoviePacketList& a, const kinorell::MoviePacketList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].lngTime != b[i].lngTime || a[i].strData != b[i].strData) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    const kinorell::MoviePacketList before = {{0, {}}, {12, QByteArray("old")}};
    kinorell::MoviePacketList movie = before;
    QString error;
    if (!kinorell::readMovie(buffer, bytes.size(), movie, &error)) {
        require(!error.isEmpty());
        require(samePackets(movie, before));
        return 0;
    }
    require(!movie.empty() && movie[0].lngTime == 0 && movie[0].strData.isEmpty());
    const QByteArray written = kinorell::serializeMovie(movie);
    require(written.size() <= bytes.size());
    require(written == bytes.left(written.size()));
    return 0;
}
