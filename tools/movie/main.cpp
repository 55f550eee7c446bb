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
#include "movie/movie_record_stream.h"
#include "movie/movie_records.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

using kinorell::MovieRecordStream;

enum ExitCode { kOk = 0, kBadMovie = 1, kUsage = 2 };

// Bytes shown per packet by dump unless --full is given.
constexpr qint64 kPreviewBytes = 16;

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

// Whether a packet whose bytes come in pieces is a run of whole messages (each a 2-byte
// little-endian length and that many bytes, up to the packet's last byte). A server that closed
// in the middle of a message leaves a packet that is not, and the client reads nonsense from it.
class PacketFraming {
public:
    void take(QByteArrayView piece) {
        for (qsizetype at = 0; at < piece.size();) {
            if (m_bodyLeft > 0) {
                const qint64 taken = std::min<qint64>(m_bodyLeft, piece.size() - at);
                m_bodyLeft -= taken;
                at += static_cast<qsizetype>(taken);
                continue;
            }
            m_length |= qint64{static_cast<unsigned char>(piece[at])} << (8 * m_lengthHave);
            ++at;
            if (++m_lengthHave == 2) {
                m_bodyLeft = m_length;
                m_lengthHave = 0;
                m_length = 0;
            }
        }
    }
    [[nodiscard]] bool isWhole() const { return m_bodyLeft == 0 && m_lengthHave == 0; }

private:
    qint64 m_bodyLeft = 0;
    int m_lengthHave = 0;
    qint64 m_length = 0;
};

// What is known of a movie once all its records have been gone over.
struct MovieSummary {
    std::int32_t packets = 0;
    std::int32_t lastTime = 0;
    qint64 fileSize = 0;
    qint64 recordBytes = 0; ///< the header and the counted records; readers ignore what follows
    kinorell::MovieTrailer trailer;
};

bool refuse(const QString& path, const QString& reason) {
    print(stderr, QStringLiteral("kinorell-movie: %1: %2\n").arg(path, reason));
    return false;
}

// Goes over the records of the movie at `path` in order, as Kinorell loads it and with the same
// checks, but holding no more than a chunk of it in memory whatever it holds: `onRecord(stream)`
// is called at each record and may read its data in pieces, or leave it to be skipped. False,
// after saying why, at the first thing that keeps Kinorell from loading the movie.
template <typename OnRecord>
bool streamMovie(const QString& path, MovieSummary& summary, OnRecord&& onRecord) {
    QFile file;
    QString reason;
    if (!kinorell::platform::openRegularFile(file, path, &reason)) {
        return refuse(path, QStringLiteral("cannot open %1: %2").arg(path, reason));
    }
    summary = {};
    summary.fileSize = file.size();
    MovieRecordStream stream(file, summary.fileSize, MovieRecordStream::Count::Counted,
                             kinorell::kMaxMovieFileSize);
    if (!stream.readHeader()) {
        return refuse(path, stream.error());
    }
    for (;;) {
        const MovieRecordStream::Step step = stream.next();
        if (step == MovieRecordStream::Step::End) {
            break;
        }
        if (step == MovieRecordStream::Step::Fault) {
            return refuse(path, stream.error());
        }
        summary.packets = stream.packet();
        summary.lastTime = stream.record().time;
        onRecord(stream);
    }
    summary.recordBytes = stream.end();
    // The trailer is read from the file's end, a few KiB.
    summary.trailer = kinorell::readMovieTrailer(file, summary.fileSize, summary.recordBytes);
    return true;
}

// Whether the movie at `path` loads, said on standard error when it does not: a command whose
// output runs along the records checks this first, so that it prints nothing for a movie that
// does not load.
bool loads(const QString& path) {
    MovieSummary summary;
    return streamMovie(path, summary, [](MovieRecordStream&) {});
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
    MovieSummary movie;
    std::int32_t cut = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    qint64 minSize = 0;
    qint64 maxSize = 0;
    const bool loaded = streamMovie(path, movie, [&](MovieRecordStream& stream) {
        const std::int32_t packet = stream.packet();
        const qint64 size = stream.record().length;
        if (packet == 1 || size < minSize) {
            min = packet;
            minSize = size;
        }
        if (packet == 1 || size > maxSize) {
            max = packet;
            maxSize = size;
        }
        PacketFraming framing;
        for (QByteArrayView piece = stream.readPiece(); !piece.isEmpty();
             piece = stream.readPiece()) {
            framing.take(piece);
        }
        cut += framing.isWhole() ? 0 : 1;
    });
    if (!loaded) {
        return kBadMovie;
    }
    QString smallest = QStringLiteral("-");
    QString largest = QStringLiteral("-");
    if (movie.packets > 0) {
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
                      .arg(movie.packets)
                      .arg(kinorell::timeText(movie.lastTime))
                      .arg(movie.fileSize)
                      .arg(smallest, largest)
                      .arg(cut));
    printFacts(movie.trailer);
    return kOk;
}

void write(QByteArrayView bytes) {
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout);
}

// The bytes in hexadecimal, a space between each two.
QByteArray hex(QByteArrayView bytes) {
    return bytes.toByteArray().toHex(' ').toUpper();
}

// The bytes as text: a dot for each that is not printable.
QByteArray printable(QByteArrayView bytes) {
    QByteArray text(bytes.size(), '.');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u >= 0x20 && u < 0x7F) {
            text[i] = bytes[i];
        }
    }
    return text;
}

QString hexAndText(QByteArrayView bytes) {
    return QString::fromLatin1(hex(bytes) + "  |" + printable(bytes) + '|');
}

// Prints all the bytes of a packet too large to hold, as hexAndText would: those in `head`, then
// the rest as `stream` gives them, and then the text, from a second reading of its bytes in
// `again`. False when the bytes cannot be read again (`stream` says when it cannot read on).
bool printLargePacket(const QByteArray& head, QByteArrayView piece, MovieRecordStream& stream,
                      QFile& again) {
    write(hex(head));
    // What is left of the piece that ended the head, if anything, and the pieces after it.
    if (piece.isEmpty()) {
        piece = stream.readPiece();
    }
    for (; !piece.isEmpty(); piece = stream.readPiece()) {
        write(" ");
        write(hex(piece));
    }
    write("  |");
    const qint64 length = stream.record().length;
    if (!again.seek(stream.recordStart() + kinorell::movie_records::kRecordHeaderSize)) {
        return false;
    }
    QByteArray chunk;
    for (qint64 left = length; left > 0;) {
        chunk = again.read(std::min(left, MovieRecordStream::kChunkSize));
        if (chunk.isEmpty()) {
            return false;
        }
        write(printable(chunk));
        left -= chunk.size();
    }
    write("|");
    return true;
}

int dump(const QString& path, bool full) {
    if (!loads(path)) {
        return kBadMovie;
    }
    // Where a packet too large to hold is read again, for its text.
    QFile again;
    QString reason;
    if (full && !kinorell::platform::openRegularFile(again, path, &reason)) {
        refuse(path, QStringLiteral("cannot open %1: %2").arg(path, reason));
        return kBadMovie;
    }
    print(stdout, QStringLiteral("%1 %2 %3  %4  bytes\n")
                      .arg(QStringLiteral("packet"), 6)
                      .arg(QStringLiteral("time ms"), 12)
                      .arg(QStringLiteral("length"), 8)
                      .arg(QStringLiteral("type"), 4));
    bool readAgain = true;
    MovieSummary movie;
    const bool read = streamMovie(path, movie, [&](MovieRecordStream& stream) {
        const qint64 length = stream.record().length;
        // The bytes shown, or with --full the first ones of a packet too large to hold, gathered
        // from as many pieces as they come in.
        const bool whole = full && length <= MovieRecordStream::kChunkSize;
        const qint64 wanted = whole ? length : std::min(length, qint64{kPreviewBytes});
        QByteArray head;
        QByteArrayView piece;
        while (head.size() < wanted && !(piece = stream.readPiece()).isEmpty()) {
            const auto used = static_cast<qsizetype>(std::min(piece.size(), wanted - head.size()));
            head += piece.first(used);
            piece = piece.sliced(used);
        }
        // A block starts with the 2-byte length of its first message; the type byte follows.
        const QString type =
            head.size() > 2 ? QStringLiteral("%1")
                                  .arg(static_cast<unsigned char>(head[2]), 2, 16, QLatin1Char('0'))
                                  .toUpper()
                            : QStringLiteral("--");
        const QString line = QStringLiteral("%1 %2 %3  %4  ")
                                 .arg(stream.packet(), 6)
                                 .arg(stream.record().time, 12)
                                 .arg(length, 8)
                                 .arg(type, 4);
        if (full && !whole) {
            print(stdout, line);
            readAgain = readAgain && printLargePacket(head, piece, stream, again);
        } else {
            print(stdout, line + hexAndText(head) +
                              (head.size() < length ? QStringLiteral(" ...") : QString()));
        }
        print(stdout, QStringLiteral("\n"));
    });
    if (read && !readAgain) {
        refuse(path, QStringLiteral("could not read the file: %1").arg(again.errorString()));
        return kBadMovie;
    }
    return read ? kOk : kBadMovie;
}

int verify(const QString& path) {
    if (!loads(path)) {
        return kBadMovie;
    }
    // Notes are readable and play, so they do not fail the check; they are worth knowing all the
    // same, since Kinorell itself never writes them. They are printed as they are found: a movie
    // may have one for each of millions of packets.
    const auto printNotes = [](const QStringList& notes) {
        for (const QString& note : notes) {
            print(stdout, QStringLiteral("note: %1\n").arg(note));
        }
    };
    kinorell::MovieChecker checker;
    MovieSummary movie;
    const bool read = streamMovie(path, movie, [&](MovieRecordStream& stream) {
        checker.startPacket(stream.record().time);
        for (QByteArrayView piece = stream.readPiece(); !piece.isEmpty();
             piece = stream.readPiece()) {
            checker.take(piece);
        }
        printNotes(checker.takeNotes());
    });
    if (!read) {
        return kBadMovie;
    }
    const kinorell::MovieCheck check =
        checker.finish(movie.recordBytes, movie.fileSize, movie.trailer);
    printNotes(check.notes);
    for (const QString& problem : check.problems) {
        print(stdout, QStringLiteral("problem: %1\n").arg(problem));
    }
    if (!check.problems.isEmpty()) {
        print(stderr, QStringLiteral("kinorell-movie: %1: %2\n").arg(path, check.problems.front()));
        return kBadMovie;
    }
    print(stdout, QStringLiteral("%1: sound movie, %2 packets, %3%4\n")
                      .arg(path)
                      .arg(movie.packets)
                      .arg(kinorell::timeText(movie.lastTime))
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
