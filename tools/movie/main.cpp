// kinorell-movie: looks into Kinorell's ".rec" movie files from the command line.
//
//   kinorell-movie info FILE          what the movie holds, in a few lines
//   kinorell-movie dump [--full] FILE one line per packet
//   kinorell-movie verify FILE        exit status 0 when Kinorell can load the movie, its
//                                     packets frame as one stream of whole messages and its
//                                     trailer of facts, if any, is sound
//
// Exit status: 0 success, 1 the movie cannot be loaded or has problems (the reason goes to
// standard error), 2 the command line was wrong.
#include "core/time_text.h"
#include "core/version.h"
#include "movie/movie_check.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "movie/movie_records.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

using kinorell::Movie;
using kinorell::MoviePacket;

enum ExitCode { kOk = 0, kBadMovie = 1, kUsage = 2 };

// Bytes shown per packet by dump unless --full is given.
constexpr qsizetype kPreviewBytes = 16;

constexpr char kUsageText[] =
    "Usage: kinorell-movie COMMAND [OPTIONS] FILE\n"
    "\n"
    "Looks into a Kinorell movie (.rec) file.\n"
    "\n"
    "Commands:\n"
    "  info FILE           format version, packet count, duration, size, smallest and\n"
    "                      largest packet, packets that do not hold whole messages, and\n"
    "                      the facts of its trailer: client, server, world, character,\n"
    "                      when it was recorded, markers\n"
    "  dump [--full] FILE  one line per packet: index, time, length, message type byte,\n"
    "                      the first 16 bytes in hexadecimal and as text (--full: all bytes)\n"
    "  verify FILE         checks that Kinorell can load the movie, that its packets make\n"
    "                      one stream of whole messages (a message may span packets) and\n"
    "                      that its trailer of facts, if any, is sound; says why not\n"
    "                      otherwise\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help and exit\n"
    "  -v, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 the movie cannot be loaded or has problems, 2 wrong command\n"
    "line.\n";

void print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

// One line, as every Kinorell program says it.
int usageError(const QString& what) {
    print(stderr, QStringLiteral("kinorell-movie: %1. Try 'kinorell-movie --help'.\n").arg(what));
    return kUsage;
}

// The bytes the header and the counted records take: anything past them is ignored by every
// reader.
qint64 recordBytes(const Movie& packets) {
    return kinorell::movie_records::kHeaderSize + packets.records().size();
}

struct LoadedMovie {
    Movie packets;
    qint64 fileSize = 0;
    kinorell::MovieTrailer trailer;
};

bool load(const QString& path, LoadedMovie& movie) {
    QString error;
    if (!kinorell::readMovieFile(path, movie.packets, &error)) {
        print(stderr, QStringLiteral("kinorell-movie: %1: %2\n").arg(path, error));
        return false;
    }
    // The file was a regular one a moment ago; its trailer is read from its end, a few KiB.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        movie.fileSize = file.size();
        movie.trailer =
            kinorell::readMovieTrailer(file, movie.fileSize, recordBytes(movie.packets));
    }
    return true;
}

// Why `data` is not a run of whole messages (each a 2-byte little-endian length and that many
// bytes, up to the packet's last byte), or nothing when it is. A server that closed in the middle
// of a message leaves such a packet behind, and the client reads nonsense from it.
QString framingProblem(QByteArrayView data) {
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype left = data.size() - at;
        if (left < 2) {
            return QStringLiteral("its last byte is not a whole message length");
        }
        const auto length = static_cast<qsizetype>(static_cast<unsigned char>(data[at]) |
                                                   (static_cast<unsigned char>(data[at + 1]) << 8));
        if (length > left - 2) {
            return QStringLiteral("the message at byte %1 says %2 bytes but only %3 follow")
                .arg(at)
                .arg(length)
                .arg(left - 2);
        }
        at += 2 + length;
    }
    return {};
}

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

// The facts of the movie's trailer, one line each, for the facts it holds.
void printFacts(const kinorell::MovieTrailer& trailer) {
    if (!trailer.note.isEmpty()) {
        print(stdout, QStringLiteral("Facts:           ignored: %1\n").arg(trailer.note));
        return;
    }
    if (!trailer.facts) {
        print(stdout, QStringLiteral("Facts:           none (written before Kinorell 0.9, or by "
                                     "another program)\n"));
        return;
    }
    const kinorell::MovieFacts& facts = *trailer.facts;
    QString lines;
    const auto line = [&lines](const char* label, const QString& value) {
        lines += QStringLiteral("%1 %2\n").arg(QString::fromLatin1(label), -16).arg(value);
    };
    if (facts.clientBuild != 0) {
        line("Client:", facts.clientVersion.isEmpty()
                            ? QStringLiteral("build %1").arg(facts.clientBuild)
                            : QStringLiteral("%1 (build %2)")
                                  .arg(text(facts.clientVersion))
                                  .arg(facts.clientBuild));
    }
    if (!facts.loginHost.isEmpty()) {
        line("Login server:",
             facts.loginPort != 0
                 ? QStringLiteral("%1:%2").arg(text(facts.loginHost)).arg(facts.loginPort)
                 : text(facts.loginHost));
    }
    if (!facts.world.isEmpty()) {
        line("World:", text(facts.world));
    }
    if (!facts.character.isEmpty()) {
        // A name on the scramble list is kept as zero bytes, as in the movie itself.
        line("Character:", facts.character.count('\0') == facts.character.size()
                               ? QStringLiteral("(blanked)")
                               : text(facts.character));
    }
    if (facts.startedAtUtcMs) {
        line("Recorded:", QDateTime::fromMSecsSinceEpoch(*facts.startedAtUtcMs, Qt::UTC)
                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss 'UTC'")));
    }
    line("Markers:", QString::number(facts.markers.size()));
    for (const kinorell::MovieMarker& marker : facts.markers) {
        lines +=
            QStringLiteral("  %1  %2\n").arg(kinorell::timeText(marker.time), text(marker.label));
    }
    if (!facts.writtenBy.isEmpty()) {
        line("Written by:", QStringLiteral("Kinorell %1").arg(text(facts.writtenBy)));
    }
    print(stdout, lines);
}

int info(const QString& path) {
    LoadedMovie movie;
    if (!load(path, movie)) {
        return kBadMovie;
    }
    const Movie& packets = movie.packets;
    QString smallest = QStringLiteral("-");
    QString largest = QStringLiteral("-");
    std::int32_t cut = 0;
    for (std::int32_t i = 1; i <= packets.packetCount(); ++i) {
        cut += framingProblem(packets.packet(i).strData).isEmpty() ? 0 : 1;
    }
    if (!packets.isEmpty()) {
        std::int32_t min = 1;
        std::int32_t max = 1;
        qsizetype minSize = packets.packet(1).strData.size();
        qsizetype maxSize = minSize;
        for (std::int32_t i = 2; i <= packets.packetCount(); ++i) {
            const qsizetype size = packets.packet(i).strData.size();
            if (size < minSize) {
                min = i;
                minSize = size;
            }
            if (size > maxSize) {
                max = i;
                maxSize = size;
            }
        }
        smallest = QStringLiteral("%1 bytes (packet %2)").arg(minSize).arg(min);
        largest = QStringLiteral("%1 bytes (packet %2)").arg(maxSize).arg(max);
    }
    print(stdout, QStringLiteral("File:            %1\n"
                                 "Format version:  %2\n"
                                 "Packets:         %3\n"
                                 "Duration:        %4\n"
                                 "Size:            %5 bytes\n"
                                 "Smallest packet: %6\n"
                                 "Largest packet:  %7\n"
                                 "Cut packets:     %8\n")
                      .arg(path)
                      .arg(kinorell::kMovieFormatVersion)
                      .arg(packets.packetCount())
                      .arg(kinorell::timeText(packets.lastTime()))
                      .arg(movie.fileSize)
                      .arg(smallest, largest)
                      .arg(cut));
    printFacts(movie.trailer);
    return kOk;
}

QString hexAndText(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        text += (u >= 0x20 && u < 0x7F) ? QLatin1Char(c) : QLatin1Char('.');
    }
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper()) + QStringLiteral("  |") +
           text + QLatin1Char('|');
}

int dump(const QString& path, bool full) {
    LoadedMovie movie;
    if (!load(path, movie)) {
        return kBadMovie;
    }
    print(stdout, QStringLiteral("%1 %2 %3  %4  bytes\n")
                      .arg(QStringLiteral("packet"), 6)
                      .arg(QStringLiteral("time ms"), 12)
                      .arg(QStringLiteral("length"), 8)
                      .arg(QStringLiteral("type"), 4));
    for (std::int32_t i = 1; i <= movie.packets.packetCount(); ++i) {
        const MoviePacket packet = movie.packets.packet(i);
        const QByteArrayView data = packet.strData;
        // A block starts with the 2-byte length of its first message; the type byte follows.
        const QString type =
            data.size() > 2 ? QStringLiteral("%1")
                                  .arg(static_cast<unsigned char>(data[2]), 2, 16, QLatin1Char('0'))
                                  .toUpper()
                            : QStringLiteral("--");
        const QByteArrayView shown = full ? data : data.first(std::min(data.size(), kPreviewBytes));
        QString line = QStringLiteral("%1 %2 %3  %4  %5")
                           .arg(i, 6)
                           .arg(packet.lngTime, 12)
                           .arg(data.size(), 8)
                           .arg(type, 4)
                           .arg(hexAndText(shown));
        if (shown.size() < data.size()) {
            line += QStringLiteral(" ...");
        }
        print(stdout, line + QLatin1Char('\n'));
    }
    return kOk;
}

int verify(const QString& path) {
    LoadedMovie movie;
    if (!load(path, movie)) {
        return kBadMovie;
    }
    const Movie& packets = movie.packets;
    // Notes are readable and play, so they do not fail the check; they are worth knowing all the
    // same, since Kinorell itself never writes them.
    const kinorell::MovieCheck check = kinorell::checkMovie(packets, movie.fileSize, movie.trailer);
    for (const QString& note : check.notes) {
        print(stdout, QStringLiteral("note: %1\n").arg(note));
    }
    for (const QString& problem : check.problems) {
        print(stdout, QStringLiteral("problem: %1\n").arg(problem));
    }
    if (!check.problems.isEmpty()) {
        print(stderr, QStringLiteral("kinorell-movie: %1: %2\n").arg(path, check.problems.front()));
        return kBadMovie;
    }
    print(stdout, QStringLiteral("%1: sound movie, %2 packets, %3%4\n")
                      .arg(path)
                      .arg(packets.packetCount())
                      .arg(kinorell::timeText(packets.lastTime()))
                      .arg(movie.trailer.facts ? QStringLiteral(", with its facts") : QString()));
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(QFile::decodeName(argv[i]));
    }
    const auto wantsHelp = [](const QString& a) {
        return a == QStringLiteral("-h") || a == QStringLiteral("--help");
    };
    const auto wantsVersion = [](const QString& a) {
        return a == QStringLiteral("-v") || a == QStringLiteral("--version");
    };
    if (std::any_of(args.begin(), args.end(), wantsHelp)) {
        print(stdout, QString::fromLatin1(kUsageText));
        return kOk;
    }
    if (std::any_of(args.begin(), args.end(), wantsVersion)) {
        print(
            stdout,
            QStringLiteral("kinorell-movie %1\n").arg(QString::fromLatin1(kinorell::kVersionText)));
        return kOk;
    }
    if (args.empty()) {
        return usageError(QStringLiteral("no command given"));
    }
    const QString command = args.front();
    args.erase(args.begin());
    bool full = false;
    std::vector<QString> files;
    bool optionsEnded = false;
    for (const QString& a : args) {
        if (!optionsEnded && a == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && command == QStringLiteral("dump") &&
                   a == QStringLiteral("--full")) {
            full = true;
        } else if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(QStringLiteral("unknown option '%1' for '%2'").arg(a, command));
        } else {
            files.push_back(a);
        }
    }
    if (command != QStringLiteral("info") && command != QStringLiteral("dump") &&
        command != QStringLiteral("verify")) {
        return usageError(QStringLiteral("unknown command '%1'").arg(command));
    }
    if (files.size() != 1) {
        return usageError(files.empty() ? QStringLiteral("'%1' needs a movie file").arg(command)
                                        : QStringLiteral("'%1' takes one movie file").arg(command));
    }
    if (command == QStringLiteral("info")) {
        return info(files.front());
    }
    if (command == QStringLiteral("dump")) {
        return dump(files.front(), full);
    }
    return verify(files.front());
}
