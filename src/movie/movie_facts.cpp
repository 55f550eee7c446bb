#include "movie/movie_facts.h"

#include "movie/movie_layout.h"

#include <algorithm>
#include <array>

#include <QIODevice>

namespace kinorell {
namespace {

using namespace movie_trailer;
using movie_layout::int32At;
using movie_layout::putInt32;

/// The fields of the body. A number once given keeps its meaning: new facts get new numbers, and a
/// reader skips the numbers it does not know.
enum class Tag : std::uint8_t {
    ClientBuild = 1,   ///< 1 byte
    ClientVersion = 2, ///< text
    LoginHost = 3,     ///< text
    LoginPort = 4,     ///< 2 bytes
    World = 5,         ///< text
    Character = 6,     ///< text
    StartedAt = 7,     ///< 8 bytes, signed milliseconds since 1970 UTC
    Duration = 8,      ///< 4 bytes, signed
    PacketCount = 9,   ///< 4 bytes, signed
    Marker = 10,       ///< 4 bytes of time, then the label's text; one field per marker
    WrittenBy = 11,    ///< text
};

/// A field's tag and its value's length.
constexpr qsizetype kFieldHeaderSize = 3;

// The longest body the writer can make, every text and marker at its cut: it must fit what readers
// accept.
constexpr qsizetype kLongestBody =
    1 + (kFieldHeaderSize + 1) + 5 * (kFieldHeaderSize + kMaxTextSize) + (kFieldHeaderSize + 2) +
    (kFieldHeaderSize + 8) + 2 * (kFieldHeaderSize + 4) +
    static_cast<qsizetype>(kMaxMarkers) * (kFieldHeaderSize + 4 + kMaxLabelSize);
static_assert(kLongestBody <= kMaxBodySize);

constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

std::uint32_t uint32At(const char* p) {
    return static_cast<std::uint32_t>(int32At(p));
}

void appendUint32(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    putInt32(bytes, static_cast<std::int32_t>(value));
    out.append(bytes, 4);
}

void appendField(QByteArray& body, Tag tag, QByteArrayView value) {
    const auto length = static_cast<std::uint16_t>(value.size());
    body.append(static_cast<char>(tag));
    body.append(static_cast<char>(length & 0xFF));
    body.append(static_cast<char>(length >> 8));
    body.append(value.data(), value.size());
}

void appendText(QByteArray& body, Tag tag, const QByteArray& text) {
    if (!text.isEmpty()) {
        appendField(body, tag, QByteArrayView(text).first(std::min(text.size(), kMaxTextSize)));
    }
}

QByteArray littleEndian(std::uint64_t value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

std::uint64_t readLittleEndian(QByteArrayView value) {
    std::uint64_t result = 0;
    for (qsizetype i = value.size(); i-- > 0;) {
        result = (result << 8) | static_cast<std::uint8_t>(value[i]);
    }
    return result;
}

/// The body's fields into `facts`; why not, when they do not make sound facts.
QString parseFields(QByteArrayView fields, MovieFacts& facts) {
    std::array<bool, 256> seen{};
    qsizetype at = 0;
    while (at < fields.size()) {
        if (fields.size() - at < kFieldHeaderSize) {
            return QStringLiteral("a field of the trailer is cut short");
        }
        const auto tag = static_cast<std::uint8_t>(fields[at]);
        const auto length = static_cast<qsizetype>(readLittleEndian(fields.sliced(at + 1, 2)));
        at += kFieldHeaderSize;
        if (length > fields.size() - at) {
            return QStringLiteral("field %1 of the trailer runs past its end").arg(tag);
        }
        const QByteArrayView value = fields.sliced(at, length);
        at += length;

        const auto wrongSize = [tag] {
            return QStringLiteral("field %1 of the trailer has the wrong size").arg(tag);
        };
        if (tag != static_cast<std::uint8_t>(Tag::Marker)) {
            if (seen[tag]) {
                return QStringLiteral("field %1 of the trailer is given twice").arg(tag);
            }
            seen[tag] = true;
        }
        switch (static_cast<Tag>(tag)) {
        case Tag::ClientBuild:
            if (length != 1 || value[0] == 0) {
                return wrongSize();
            }
            facts.clientBuild = static_cast<std::uint8_t>(value[0]);
            break;
        case Tag::LoginPort:
            if (length != 2) {
                return wrongSize();
            }
            facts.loginPort = static_cast<std::uint16_t>(readLittleEndian(value));
            break;
        case Tag::StartedAt:
            if (length != 8) {
                return wrongSize();
            }
            facts.startedAtUtcMs = static_cast<std::int64_t>(readLittleEndian(value));
            break;
        case Tag::Duration:
        case Tag::PacketCount: {
            if (length != 4) {
                return wrongSize();
            }
            const std::int32_t number = int32At(value.data());
            if (number < 0) {
                return QStringLiteral("field %1 of the trailer is negative").arg(tag);
            }
            (static_cast<Tag>(tag) == Tag::Duration ? facts.duration : facts.packetCount) = number;
            break;
        }
        case Tag::Marker:
            if (length < 4) {
                return wrongSize();
            }
            facts.markers.push_back({int32At(value.data()), value.sliced(4).toByteArray()});
            break;
        case Tag::ClientVersion:
            facts.clientVersion = value.toByteArray();
            break;
        case Tag::LoginHost:
            facts.loginHost = value.toByteArray();
            break;
        case Tag::World:
            facts.world = value.toByteArray();
            break;
        case Tag::Character:
            facts.character = value.toByteArray();
            break;
        case Tag::WrittenBy:
            facts.writtenBy = value.toByteArray();
            break;
        default:
            break; // a fact of a later Kinorell: skipped
        }
    }
    return {};
}

MovieTrailer ignored(const QString& why) {
    MovieTrailer result;
    result.note = QStringLiteral("the trailer is ignored: %1").arg(why);
    return result;
}

} // namespace

std::uint32_t movie_trailer::checksum(QByteArrayView bytes) {
    static constexpr std::array<std::uint32_t, 256> kTable = crcTable();
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        c = kTable[(c ^ static_cast<std::uint8_t>(byte)) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

QByteArray encodeMovieTrailer(const MovieFacts& facts) {
    QByteArray body;
    body.append(static_cast<char>(kVersion));
    if (facts.clientBuild > 0 && facts.clientBuild <= 0xFF) {
        appendField(body, Tag::ClientBuild, littleEndian(std::uint64_t(facts.clientBuild), 1));
    }
    appendText(body, Tag::ClientVersion, facts.clientVersion);
    appendText(body, Tag::LoginHost, facts.loginHost);
    if (facts.loginPort != 0) {
        appendField(body, Tag::LoginPort, littleEndian(facts.loginPort, 2));
    }
    appendText(body, Tag::World, facts.world);
    appendText(body, Tag::Character, facts.character);
    if (facts.startedAtUtcMs) {
        appendField(body, Tag::StartedAt,
                    littleEndian(static_cast<std::uint64_t>(*facts.startedAtUtcMs), 8));
    }
    appendField(body, Tag::Duration,
                littleEndian(static_cast<std::uint32_t>(std::max(facts.duration, 0)), 4));
    appendField(body, Tag::PacketCount,
                littleEndian(static_cast<std::uint32_t>(std::max(facts.packetCount, 0)), 4));
    const std::size_t markers = std::min(facts.markers.size(), kMaxMarkers);
    for (std::size_t i = 0; i < markers; ++i) {
        const MovieMarker& marker = facts.markers[i];
        QByteArray value = littleEndian(static_cast<std::uint32_t>(marker.time), 4);
        value.append(marker.label.left(kMaxLabelSize));
        appendField(body, Tag::Marker, value);
    }
    appendText(body, Tag::WrittenBy, facts.writtenBy);

    QByteArray trailer = body;
    appendUint32(trailer, static_cast<std::uint32_t>(body.size()));
    appendUint32(trailer, checksum(body));
    trailer.append(kMagic, kMagicSize);
    return trailer;
}

MovieTrailer parseMovieTrailer(QByteArrayView tail, qint64 fileSize,
                               std::optional<qint64> recordsEnd) {
    if (tail.size() < kFooterSize ||
        QByteArrayView(tail.last(kMagicSize)) != QByteArrayView(kMagic, kMagicSize)) {
        return {}; // no trailer: an older movie, or another program's
    }
    const char* footer = tail.data() + tail.size() - kFooterSize;
    const std::uint32_t bodySize = uint32At(footer);
    const qint64 trailerSize = qint64{bodySize} + kFooterSize;
    if (bodySize > kMaxBodySize) {
        return ignored(QStringLiteral("it says %1 bytes, more than the %2 a trailer may hold")
                           .arg(bodySize)
                           .arg(kMaxBodySize));
    }
    if (trailerSize > fileSize - movie_layout::kHeaderSize || trailerSize > tail.size()) {
        return ignored(
            QStringLiteral("its %1 bytes run past the start of the movie").arg(bodySize));
    }
    if (recordsEnd && *recordsEnd != fileSize - trailerSize) {
        return ignored(QStringLiteral("it does not start where the last packet ends (%1 bytes "
                                      "between them)")
                           .arg(fileSize - trailerSize - *recordsEnd));
    }
    const QByteArrayView body = tail.sliced(tail.size() - trailerSize, bodySize);
    if (checksum(body) != uint32At(footer + 4)) {
        return ignored(QStringLiteral("it is damaged (its checksum does not match)"));
    }
    if (body.isEmpty()) {
        return ignored(QStringLiteral("it is empty"));
    }
    const auto version = static_cast<std::uint8_t>(body[0]);
    if (version != kVersion) {
        return ignored(QStringLiteral("its layout %1 is newer than this Kinorell reads (%2)")
                           .arg(version)
                           .arg(kVersion));
    }
    MovieFacts facts;
    if (const QString why = parseFields(body.sliced(1), facts); !why.isEmpty()) {
        return ignored(why);
    }
    MovieTrailer result;
    result.facts = std::move(facts);
    result.size = trailerSize;
    return result;
}

MovieTrailer readMovieTrailer(QIODevice& file, qint64 size, std::optional<qint64> recordsEnd) {
    const qint64 tailSize = std::min(size, kMaxBodySize + kFooterSize);
    const qint64 position = file.pos();
    QByteArray tail;
    if (tailSize > 0 && file.seek(size - tailSize)) {
        tail = file.read(tailSize);
    }
    file.seek(position);
    if (tail.size() != tailSize) {
        return ignored(QStringLiteral("the end of the file cannot be read"));
    }
    return parseMovieTrailer(tail, size, recordsEnd);
}

} // namespace kinorell
