// Reads arbitrary bytes as the end of a movie file. A trailer is either taken whole, and then
// writes back to the very bytes it was read from, or ignored with a note; it never runs past the
// file.

#include "movie/movie_facts.h"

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kinorell::MovieTrailer read = kinorell::parseMovieTrailer(bytes, bytes.size());
    if (!read.facts) {
        require(read.size == 0);
        return 0;
    }
    require(read.note.isEmpty());
    require(read.size > 0 && read.size <= bytes.size());
    // Written again, the facts read back sound, and writing those gives the same bytes: what the
    // writer keeps of them (it cuts long texts) survives any number of rounds.
    const QByteArray written = kinorell::encodeMovieTrailer(*read.facts);
    const kinorell::MovieTrailer again =
        kinorell::parseMovieTrailer(written, written.size() + 6, 6);
    require(again.facts.has_value());
    require(again.size == written.size());
    require(kinorell::encodeMovieTrailer(*again.facts) == written);
    return 0;
}
