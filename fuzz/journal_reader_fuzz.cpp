// Reads arbitrary bytes as a journal that a crash left behind, as the next start does. Damage must
// be reported, never crashed on, and what the scan keeps must be a sound movie: the bytes up to
// its end, counted as it says, load as exactly those packets, none empty, in time order.

#include "movie/journal_recovery.h"
#include "movie/movie_file.h"
#include "movie/movie_records.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    const kinorell::JournalScan scan = kinorell::scanJournal(buffer, bytes.size());
    require(scan.packets >= 0);
    if (scan.packets == 0) {
        // Nothing kept: either a clean journal of no packet, or damage that says why.
        require(scan.damage.isEmpty() ==
                (bytes.size() == kinorell::movie_records::kHeaderSize &&
                 kinorell::movie_records::headerFault(bytes.constData(), bytes.size()).isEmpty()));
        return 0;
    }
    require(scan.end > kinorell::movie_records::kHeaderSize && scan.end <= bytes.size());
    require(scan.damage.isEmpty() == (scan.end == bytes.size()));

    // What recovery makes of it: the kept bytes with their count.
    QByteArray kept = bytes.left(scan.end);
    kinorell::movie_records::putInt32(kept.data() + kinorell::movie_records::kCountOffset,
                                      scan.packets);
    QBuffer keptBuffer(&kept);
    keptBuffer.open(QIODevice::ReadOnly);
    kinorell::Movie movie;
    QString error;
    require(kinorell::readMovie(keptBuffer, kept.size(), movie, &error));
    require(movie.packetCount() == scan.packets);
    require(movie.records().size() + kinorell::movie_records::kHeaderSize == scan.end);
    std::int32_t previous = 0;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        const kinorell::MoviePacket packet = movie.packet(i);
        require(!packet.strData.isEmpty());
        require(packet.lngTime >= previous);
        previous = packet.lngTime;
    }
    require(previous == scan.lastTime);
    return 0;
}
