// Reads arbitrary bytes as a movie file. A refused file must leave the movie in memory as it was;
// an accepted one must write back to exactly the bytes that were read, in the same order. The
// record stream that kinorell-movie reads with must agree with the loader: the same movies
// refused for the same reason, the same packets of the others.

#include "movie/movie_file.h"
#include "movie/movie_record_stream.h"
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

// The reader's limit, lowered so that the fuzzer reaches the refusal of a movie that is too
// large with inputs of its own size.
constexpr qint64 kFuzzMaxFileSize = 4096;

/// The movie as the record stream reads it, piece by piece; nothing, with the reason, when it
/// cannot be read.
bool streamed(const QByteArray& bytes, kinorell::Movie& movie, QString* error) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    kinorell::MovieRecordStream stream(
        buffer, copy.size(), kinorell::MovieRecordStream::Count::Counted, kFuzzMaxFileSize);
    if (!stream.readHeader()) {
        *error = stream.error();
        return false;
    }
    kinorell::MovieRecordStream::Step step;
    while ((step = stream.next()) == kinorell::MovieRecordStream::Step::Record) {
        QByteArray data;
        for (QByteArrayView piece = stream.readPiece(); !piece.isEmpty();
             piece = stream.readPiece()) {
            data += piece;
        }
        require(data.size() == stream.record().length);
        movie.append(stream.record().time, data);
    }
    *error = stream.error();
    return step == kinorell::MovieRecordStream::Step::End;
}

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
    kinorell::Movie fromStream;
    QString streamError;
    const bool streamRead = streamed(bytes, fromStream, &streamError);
    if (!kinorell::readMovie(buffer, bytes.size(), movie, &error, kFuzzMaxFileSize)) {
        require(!error.isEmpty());
        require(movie == before);
        require(!streamRead && streamError == error);
        return 0;
    }
    require(streamRead && fromStream == movie);
    const kinorell::MoviePacket placeholder = movie.packet(0);
    require(placeholder.lngTime == 0 && placeholder.strData.isEmpty());
    // Every packet is reachable, in order and out of it, and lies inside the records.
    qint64 total = 0;
    for (std::int32_t i = movie.packetCount(); i >= 1; --i) {
        const kinorell::MoviePacket packet = movie.packet(i);
        require(packet.strData.data() >= movie.records().constData() &&
                packet.strData.data() + packet.strData.size() <=
                    movie.records().constData() + movie.records().size());
        total += kinorell::movie_records::kRecordHeaderSize + packet.strData.size();
    }
    require(total == movie.records().size());
    require(kinorell::movie_records::kHeaderSize + total <= kFuzzMaxFileSize);
    const QByteArray written = kinorell::serializeMovie(movie);
    require(written.size() <= bytes.size());
    require(written == bytes.left(written.size()));
    return 0;
}
