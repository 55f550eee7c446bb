#include "player/movie_list_reply.h"

#include "platform/regular_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>

namespace kinorell {
namespace {

// Each piece but the last is followed by an empty line in the client's message box.
constexpr char kWelcomeText[] = "Welcome to Kinorell\n\n"
                                "To start a movie, select the movie from the list and press Ok.\n\n"
                                "Have fun!\n\n"
                                "<\xAB"
                                "Arvid Lindqvist\xBB>";

constexpr char kWorldName[] = "Kinorell";
constexpr char kWorldAddressAndPort[] = "\x7F\x00\x00\x01\x03\x1C"; // 127.0.0.1:7171
constexpr char kClosingValue[] = "\x39\x05";                        // 1337

constexpr qsizetype kMaxMovies = 255;
constexpr qsizetype kMaxNameLength = 255;
// The length field is written from a signed 16-bit count: the whole reply stays within it.
constexpr qsizetype kMaxReplySize = 32767;

QByteArrayView bytesOf(const char* literal, qsizetype size) {
    return {literal, size};
}

QByteArray characterEntry(const QByteArray& fileName) {
    QByteArray entry;
    entry.reserve(fileName.size() + 18);
    entry.append(static_cast<char>(fileName.size())).append('\0');
    entry.append(fileName);
    entry.append(WordToBytes(static_cast<std::int16_t>(sizeof kWorldName - 1)));
    entry.append(bytesOf(kWorldName, sizeof kWorldName - 1));
    entry.append(bytesOf(kWorldAddressAndPort, sizeof kWorldAddressAndPort - 1));
    return entry;
}

} // namespace

QByteArray WordToBytes(std::int16_t n) {
    const auto value = static_cast<std::uint16_t>(n);
    QByteArray bytes(2, Qt::Uninitialized);
    bytes[0] = static_cast<char>(value % 256);
    bytes[1] = static_cast<char>(value / 256);
    return bytes;
}

MovieListReply BuildMovieListReply(const QList<QByteArray>& movieFileNames) {
    const QByteArrayView text = bytesOf(kWelcomeText, sizeof kWelcomeText - 1);
    const qsizetype closingSize = sizeof kClosingValue - 1;

    QByteArray body;
    body.append('\x14');
    body.append(WordToBytes(static_cast<std::int16_t>(text.size())));
    body.append(text);
    body.append('\x64');
    const qsizetype countAt = body.size();
    body.append('\0');

    MovieListReply reply;
    qsizetype offered = 0;
    bool full = false;
    for (const QByteArray& fileName : movieFileNames) {
        // A name the entry's one length byte cannot hold is skipped; it can never be offered.
        if (full || fileName.size() > kMaxNameLength) {
            ++reply.leftOut;
            continue;
        }
        const QByteArray entry = characterEntry(fileName);
        if (offered == kMaxMovies || 2 + body.size() + entry.size() + closingSize > kMaxReplySize) {
            // Offer the list from its start: once one movie does not fit, neither do the rest.
            full = true;
            ++reply.leftOut;
            continue;
        }
        body.append(entry);
        ++offered;
    }
    body[countAt] = static_cast<char>(offered);
    body.append(bytesOf(kClosingValue, closingSize));

    reply.block = WordToBytes(static_cast<std::int16_t>(body.size()));
    reply.block.append(body);
    return reply;
}

QList<QByteArray> movieFileNames(const QString& folder) {
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.rec")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<QByteArray> names;
    names.reserve(files.size());
    for (const QString& file : files) {
        // Qt counts FIFOs and devices as files.
        if (platform::isRegularFile(dir.filePath(file))) {
            names.append(QFile::encodeName(file));
        }
    }
    return names;
}

} // namespace kinorell
