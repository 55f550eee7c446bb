#include "movie/movie_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace kinorell {

namespace {

constexpr char kMarker = 1;
constexpr qint64 kHeaderSize = 6;
constexpr qint64 kRecordHeaderSize = 8;
// Records are gathered into chunks of about this size before they reach the file, so that a movie
// of half a million small packets costs a few hundred writes rather than a million and a half.
constexpr qsizetype kWriteChunk = qsizetype{256} * 1024;

void appendInt32(QByteArray& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF),
                           static_cast<char>((u >> 24) & 0xFF)};
    out.append(bytes, 4);
}

std::int32_t int32At(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t u = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                            (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

void appendHeader(QByteArray& out, std::int32_t count) {
    out.append(static_cast<char>(kMovieFormatVersion));
    out.append(kMarker);
    appendInt32(out, count);
}

void appendRecordHeader(QByteArray& out, const MoviePacket& packet) {
    appendInt32(out, static_cast<std::int32_t>(packet.strData.size()));
    appendInt32(out, packet.lngTime);
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

QString number(qint64 value) {
    return QString::number(value);
}

// Reads exactly `size` bytes into `buffer`, telling a device error apart from a stream that ends
// before the size it was said to have; `unread` is how much of that size was still to come.
bool readExactly(QIODevice& in, char* buffer, qint64 size, qint64 unread, QString* reason) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in.read(buffer + done, size - done);
        if (got < 0) {
            *reason = QStringLiteral("could not read the file: %1").arg(in.errorString());
            return false;
        }
        if (got == 0) {
            *reason = QStringLiteral("the file ended %1 bytes earlier than its size said")
                          .arg(number(unread - done));
            return false;
        }
        done += got;
    }
    return true;
}

// Hands out the bytes of a stream of known size in the pieces the format asks for, reading the
// device in large chunks: half a million small records then cost a hundred reads rather than a
// million, and no more than one chunk is held beyond the packets themselves.
class ChunkedReader {
public:
    static constexpr qsizetype kChunk = qsizetype{1024} * 1024;

    ChunkedReader(QIODevice& in, qint64 size)
        : m_in(in)
        , m_unread(size) {}

    bool take(char* out, qint64 size, QString* reason) {
        const qint64 buffered = std::min<qint64>(size, m_end - m_pos);
        std::memcpy(out, m_buffer.constData() + m_pos, std::size_t(buffered));
        m_pos += buffered;
        out += buffered;
        size -= buffered;
        if (size == 0) {
            return true;
        }
        if (size >= kChunk) {
            // A large packet goes straight into its own bytes rather than through the chunk.
            const qint64 unread = m_unread;
            m_unread -= size;
            return readExactly(m_in, out, size, unread, reason);
        }
        if (!refill(reason)) {
            return false;
        }
        std::memcpy(out, m_buffer.constData(), std::size_t(size));
        m_pos = size;
        return true;
    }

private:
    bool refill(QString* reason) {
        const qint64 next = std::min<qint64>(kChunk, m_unread);
        if (m_buffer.size() < next) {
            m_buffer.resize(next);
        }
        m_pos = m_end = 0;
        if (!readExactly(m_in, m_buffer.data(), next, m_unread, reason)) {
            return false;
        }
        m_unread -= next;
        m_end = next;
        return true;
    }

    QIODevice& m_in;
    qint64 m_unread;
    QByteArray m_buffer;
    qint64 m_pos = 0;
    qint64 m_end = 0;
};

} // namespace

QByteArray serializeMovie(const MoviePacketList& movie) {
    qsizetype total = kHeaderSize;
    for (std::size_t i = 1; i < movie.size(); ++i) {
        total += kRecordHeaderSize + movie[i].strData.size();
    }
    QByteArray out;
    out.reserve(total);
    appendHeader(out, packetCount(movie));
    for (std::size_t i = 1; i < movie.size(); ++i) {
        appendRecordHeader(out, movie[i]);
        out.append(movie[i].strData);
    }
    return out;
}

bool writeMovieFile(const QString& path, const MoviePacketList& movie, QString* error) {
    constexpr auto kMaxInt32 = std::numeric_limits<std::int32_t>::max();
    if (movie.size() > std::size_t(kMaxInt32)) {
        setError(error, QStringLiteral("the movie has too many packets for a movie file"));
        return false;
    }
    for (std::size_t i = 1; i < movie.size(); ++i) {
        if (movie[i].strData.size() > kMaxInt32) {
            setError(error, QStringLiteral("packet %1 is too large for a movie file").arg(i));
            return false;
        }
    }

    // The new movie goes to a temporary file beside the old one and replaces it only once it is
    // complete, so a full disk or a crash leaves the previous movie whole; the rename also drops
    // whatever a longer old file held past the new end.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    QByteArray chunk;
    chunk.reserve(kWriteChunk + kRecordHeaderSize);
    auto flush = [&file, &chunk]() {
        if (chunk.isEmpty()) {
            return true;
        }
        const bool ok = file.write(chunk) == chunk.size();
        chunk.clear(); // keeps the capacity
        return ok;
    };
    bool ok = true;
    appendHeader(chunk, packetCount(movie));
    for (std::size_t i = 1; ok && i < movie.size(); ++i) {
        const MoviePacket& packet = movie[i];
        appendRecordHeader(chunk, packet);
        if (chunk.size() + packet.strData.size() <= kWriteChunk) {
            chunk.append(packet.strData);
            continue;
        }
        ok = flush() && file.write(packet.strData) == packet.strData.size();
    }
    ok = ok && flush();
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, reason));
        return false;
    }
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot save %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool readMovie(QIODevice& in, qint64 size, MoviePacketList& movie, QString* error) {
    QString reason;
    auto fail = [&](const QString& text) {
        setError(error, text);
        return false;
    };

    if (size < 2) {
        return fail(size <= 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("the file is too short to be a Kinorell movie"));
    }
    ChunkedReader reader(in, size);
    char header[kHeaderSize];
    if (!reader.take(header, 2, &reason)) {
        return fail(reason);
    }
    const auto version = static_cast<unsigned char>(header[0]);
    const auto marker = static_cast<unsigned char>(header[1]);
    if (version != kMovieFormatVersion) {
        return fail(QStringLiteral("the file is not a Kinorell movie (version %1, expected %2)")
                        .arg(version)
                        .arg(kMovieFormatVersion));
    }
    if (marker != static_cast<unsigned char>(kMarker)) {
        return fail(QStringLiteral("the file is not a Kinorell movie (marker %1, expected %2)")
                        .arg(marker)
                        .arg(int(kMarker)));
    }
    if (size < kHeaderSize) {
        return fail(
            QStringLiteral("the file ends inside its packet count (%1 bytes)").arg(number(size)));
    }
    if (!reader.take(header + 2, 4, &reason)) {
        return fail(reason);
    }
    const std::int32_t count = int32At(header + 2);
    qint64 left = size - kHeaderSize;
    if (count < 0) {
        return fail(QStringLiteral("the packet count is negative (%1)").arg(count));
    }
    // Every record takes at least its 8-byte header, so a count the rest of the file cannot hold is
    // refused before anything is allocated for it.
    if (count > left / kRecordHeaderSize) {
        return fail(QStringLiteral("the file says %1 packets but its %2 bytes left can hold at "
                                   "most %3")
                        .arg(count)
                        .arg(number(left))
                        .arg(number(left / kRecordHeaderSize)));
    }

    MoviePacketList loaded;
    loaded.reserve(std::size_t(count) + 1);
    loaded.emplace_back(); // the placeholder
    for (std::int32_t i = 1; i <= count; ++i) {
        char record[kRecordHeaderSize];
        if (left < kRecordHeaderSize) {
            return fail(QStringLiteral("packet %1 is cut short: its header needs 8 bytes but only "
                                       "%2 are left")
                            .arg(i)
                            .arg(number(left)));
        }
        if (!reader.take(record, kRecordHeaderSize, &reason)) {
            return fail(reason);
        }
        left -= kRecordHeaderSize;
        const std::int32_t length = int32At(record);
        if (length < 0) {
            return fail(QStringLiteral("packet %1 says it has %2 bytes").arg(i).arg(length));
        }
        if (length > left) {
            return fail(QStringLiteral("packet %1 says %2 bytes but only %3 are left")
                            .arg(i)
                            .arg(length)
                            .arg(number(left)));
        }
        MoviePacket& packet = loaded.emplace_back();
        // Times are taken as they stand: a negative or decreasing time is odd but readable, and
        // what it means for playback is the player's business.
        packet.lngTime = int32At(record + 4);
        if (length > 0) {
            packet.strData = QByteArray(length, Qt::Uninitialized);
            if (!reader.take(packet.strData.data(), length, &reason)) {
                return fail(reason);
            }
        }
        left -= length;
    }
    movie = std::move(loaded);
    return true;
}

bool readMovieFile(const QString& path, MoviePacketList& movie, QString* error) {
    QFile file(path);
    // The reader gathers its own large chunks; Qt's small buffer would only add a copy.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    return readMovie(file, file.size(), movie, error);
}

} // namespace kinorell
