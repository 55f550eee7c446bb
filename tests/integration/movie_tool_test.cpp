// Runs the built kinorell-movie program on movie files and reads what it prints and returns.
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "support/address_sanitizer.h"
#include "support/hex.h"
#include "support/movie/movies.h"

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace kinorell {
namespace {

using test::hex;

// The tool is built beside the tests: <build>/tools/movie next to <build>/tests.
QString toolPath() {
    QString fromEnvironment = qEnvironmentVariable("KINORELL_MOVIE_TOOL");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../tools/movie/kinorell-movie"));
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    process.start(toolPath(), arguments);
    ToolRun run;
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "kinorell-movie did not finish normally: "
                      << process.errorString().toStdString();
        process.kill();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// The 30-byte movie: 5 bytes at 0 ms (a message of type 0x0A), 3 bytes at 1250 ms (a message of
// one byte).
const QByteArray kTwoPackets = hex("03 01 02 00 00 00 05 00 00 00 00 00 00 00 03 00 0A 41 42"
                                   " 03 00 00 00 E2 04 00 00 01 00 63");
// The same packets, but the first one's message is cut after its type byte and the second holds a
// whole message followed by the first byte of another's length.
const QByteArray kCutPackets = hex("03 01 02 00 00 00 03 00 00 00 00 00 00 00 03 00 0A"
                                   " 04 00 00 00 E2 04 00 00 01 00 63 09");

// Two packets that split one message of 4 bytes (type 0x6B) as a reader of socket reads kept it:
// the client reads the same stream as from one packet.
const QByteArray kSplitMessage = hex("03 01 02 00 00 00 03 00 00 00 00 00 00 00 04 00 6B"
                                     " 03 00 00 00 0A 00 00 00 01 02 03");

// kTwoPackets followed by the trailer of `facts`.
QByteArray withFacts(const MovieFacts& facts) {
    return kTwoPackets + encodeMovieTrailer(facts);
}

MovieFacts someFacts() {
    MovieFacts facts = test::gameFacts();
    facts.character = QByteArray(3, '\0');
    facts.startedAtUtcMs = 1'797'500'000'000;
    facts.duration = 1250;
    facts.packetCount = 2;
    facts.markers = {{1250, "Mark 1"}};
    facts.writtenBy = "0.9.0";
    return facts;
}

// The facts' trailer with one byte of its body changed: its checksum no longer matches.
QByteArray damagedFacts() {
    QByteArray bytes = withFacts(someFacts());
    bytes[30 + 3] = static_cast<char>(bytes[30 + 3] ^ 0x01);
    return bytes;
}

class MovieTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFile::exists(toolPath())) << toolPath().toStdString();
    }
    QString file(const QString& name, const QByteArray& bytes) const {
        QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(MovieTool, InfoSummarisesTheMovie) {
    const QString path = file(QStringLiteral("two.rec"), kTwoPackets);
    const ToolRun run = runTool({QStringLiteral("info"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "File:            " + path.toStdString() +
                           "\n"
                           "Format version:  3\n"
                           "Packets:         2\n"
                           "Duration:        0 mins and 1 secs.\n"
                           "Size:            30 bytes\n"
                           "Smallest packet: 3 bytes (packet 2)\n"
                           "Largest packet:  5 bytes (packet 1)\n"
                           "Cut packets:     0\n"
                           "Facts:           none (written before Kinorell 0.9, or by another "
                           "program)\n");

    const ToolRun facts = runTool(
        {QStringLiteral("info"), file(QStringLiteral("facts.rec"), withFacts(someFacts()))});
    EXPECT_EQ(facts.exitCode, 0) << facts.err;
    EXPECT_NE(facts.out.find("Cut packets:     0\n"
                             "Client:          7.60 (build 7)\n"
                             "Login server:    login.example.org:7171\n"
                             "World:           Antica\n"
                             "Character:       (blanked)\n"
                             "Recorded:        2026-12-17 09:33:20 UTC\n"
                             "Markers:         1\n"
                             "  0 mins and 1 secs.  Mark 1\n"
                             "Written by:      Kinorell 0.9.0\n"),
              std::string::npos)
        << facts.out;
    const ToolRun damaged =
        runTool({QStringLiteral("info"), file(QStringLiteral("damaged.rec"), damagedFacts())});
    EXPECT_EQ(damaged.exitCode, 0) << "the movie itself loads";
    EXPECT_NE(damaged.out.find("Facts:           ignored: "), std::string::npos) << damaged.out;

    const ToolRun cut =
        runTool({QStringLiteral("info"), file(QStringLiteral("cut.rec"), kCutPackets)});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_NE(cut.out.find("Cut packets:     2\n"), std::string::npos) << cut.out;

    const ToolRun empty = runTool(
        {QStringLiteral("info"), file(QStringLiteral("none.rec"), hex("03 01 00 00 00 00"))});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("Packets:         0\n"), std::string::npos) << empty.out;
    EXPECT_NE(empty.out.find("Smallest packet: -\n"), std::string::npos) << empty.out;
}

TEST_F(MovieTool, DumpWritesOneLinePerPacketAndAllBytesOnlyWhenAsked) {
    Movie movie;
    movie.append(0, hex("03 00 0A 41 42"));
    movie.append(61'000, QByteArray(20, 'x'));
    movie.append(61'001, hex("07"));
    const QString path = m_dir.filePath(QStringLiteral("three.rec"));
    ASSERT_TRUE(writeMovieFile(path, movie));

    const ToolRun brief = runTool({QStringLiteral("dump"), path});
    EXPECT_EQ(brief.exitCode, 0) << brief.err;
    EXPECT_EQ(brief.out,
              "packet      time ms   length  type  bytes\n"
              "     1            0        5    0A  03 00 0A 41 42  |...AB|\n"
              "     2        61000       20    78  78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
              "78  |xxxxxxxxxxxxxxxx| ...\n"
              "     3        61001        1    --  07  |.|\n");

    const ToolRun full = runTool({QStringLiteral("dump"), QStringLiteral("--full"), path});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_NE(full.out.find(std::string(20, 'x')), std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("| ..."), std::string::npos) << full.out;
}

struct VerifyCase {
    const char* name;
    QByteArray bytes; // empty: no file at all
    int exitCode;
    const char* out;
    const char* err;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const VerifyCase& c, std::ostream* out) {
    *out << c.name;
}

class MovieToolVerify : public MovieTool, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(MovieToolVerify, ExitsZeroOnlyForALoadableMovieAndSaysWhy) {
    const VerifyCase& c = GetParam();
    const QString path = c.bytes.isEmpty() ? m_dir.filePath(QStringLiteral("missing.rec"))
                                           : file(QStringLiteral("m.rec"), c.bytes);
    const ToolRun run = runTool({QStringLiteral("verify"), path});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.exitCode != 0) {
        EXPECT_EQ(run.err.rfind("kinorell-movie: " + path.toStdString() + ": ", 0), 0u) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MovieToolVerify,
    ::testing::Values(
        VerifyCase{"Sound", kTwoPackets, 0, "sound movie, 2 packets, 0 mins and 1 secs.\n", ""},
        VerifyCase{
            "OddButLoadable",
            hex("03 01 02 00 00 00 02 00 00 00 64 00 00 00 00 00 00 00 00 00 0A 00 00 00 EE EE"), 0,
            "note: packet 2 is empty\n"
            "note: packet 2 comes at 10 ms, before packet 1 (100 ms)\n"
            "note: 2 bytes after the last packet are ignored\n",
            ""},
        VerifyCase{"AMessageSpanningPackets", kSplitMessage, 0,
                   "note: 1 packets go on with a message begun in an earlier packet (the first "
                   "begins in packet 1); the client reads them as one stream\n",
                   ""},
        VerifyCase{"EndsInsideAMessage",
                   hex("03 01 02 00 00 00 03 00 00 00 00 00 00 00 04 00 6B"
                       " 02 00 00 00 0A 00 00 00 01 02"),
                   1,
                   "problem: the movie ends inside a message: the message at byte 0 of packet 1 "
                   "says 4 bytes but only 3 follow\n",
                   "the movie ends inside a message"},
        VerifyCase{"EndsInsideALength", kCutPackets, 1,
                   "problem: the movie ends inside a message: the message at byte 2 of packet 2 "
                   "says 2403 bytes but only 0 follow\n",
                   "the movie ends inside a message"},
        VerifyCase{"EndsWithHalfALength",
                   hex("03 01 01 00 00 00 04 00 00 00 00 00 00 00 01 00 63 09"), 1,
                   "problem: the movie ends inside the length of a message (the last byte of "
                   "packet 1)\n",
                   "ends inside the length of a message"},
        VerifyCase{"WithItsFacts", withFacts(someFacts()), 0,
                   "sound movie, 2 packets, 0 mins and 1 secs., with its facts\n", ""},
        VerifyCase{"DamagedFacts", damagedFacts(), 1,
                   "problem: the trailer of facts is damaged and ignored: ",
                   "the trailer of facts is damaged and ignored"},
        VerifyCase{"CutShort", kTwoPackets.left(28), 1, "",
                   "packet 2 says 3 bytes but only 1 are left\n"},
        VerifyCase{"OtherFormat", hex("02 01 00 00 00 00"), 1, "",
                   "the file is not a Kinorell movie (version 2, expected 3)\n"},
        VerifyCase{"HugeCount", hex("03 01 00 00 00 10 00 00"), 1, "",
                   "the file says 268435456 packets but its 2 bytes left can hold at most 0\n"},
        VerifyCase{"Missing", {}, 1, "", "cannot open"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct UsageCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* err;
};

// A case shows as its name in test listings and failure messages.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class MovieToolUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(MovieToolUsage, AWrongCommandLineExitsWithTwo) {
    QStringList arguments;
    for (const char* a : GetParam().arguments) {
        arguments << QString::fromUtf8(a);
    }
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MovieToolUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}, "no command given"},
        UsageCase{"UnknownCommand", {"play", "a.rec"}, "unknown command 'play'"},
        UsageCase{"NoFile", {"verify"}, "'verify' needs a movie file"},
        UsageCase{"TwoFiles", {"info", "a.rec", "b.rec"}, "takes one movie file"},
        UsageCase{"FullOutsideDump", {"info", "--full", "a.rec"}, "unknown option '--full'"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Bytes that show every hexadecimal digit and both printable and unprintable text.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

// What dump prints of `bytes`, shown whole.
std::string hexAndText(const QByteArray& bytes) {
    std::string text;
    for (const char c : bytes) {
        text += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return bytes.toHex(' ').toUpper().toStdString() + "  |" + text + "|";
}

TEST_F(MovieTool, DumpShowsPacketsThatCrossTheChunksTheMovieIsReadIn) {
    // The tool reads the movie in chunks of 1 MiB: the second packet's bytes begin on the last
    // byte of the first chunk, and those of the third, which is larger than a chunk, 16 bytes
    // before the end of the second.
    constexpr qsizetype kChunk = qsizetype{1024} * 1024;
    const QByteArray first = pattern(kChunk - 6 - 8 - 8 - 1);
    const QByteArray second = pattern(kChunk - 20).mid(3);
    const QByteArray third = pattern(kChunk + 5);
    Movie movie;
    movie.append(0, first);
    movie.append(7, second);
    movie.append(9, third);
    const QString path = m_dir.filePath(QStringLiteral("chunks.rec"));
    ASSERT_TRUE(writeMovieFile(path, movie));

    const std::string head = "packet      time ms   length  type  bytes\n";
    const ToolRun brief = runTool({QStringLiteral("dump"), path});
    EXPECT_EQ(brief.exitCode, 0) << brief.err;
    EXPECT_EQ(brief.out, head + "     1            0  1048553    02  " +
                             hexAndText(first.first(16)) + " ...\n" +
                             "     2            7  1048553    05  " + hexAndText(second.first(16)) +
                             " ...\n" + "     3            9  1048581    02  " +
                             hexAndText(third.first(16)) + " ...\n");

    const ToolRun full = runTool({QStringLiteral("dump"), QStringLiteral("--full"), path});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_TRUE(full.out == head + "     1            0  1048553    02  " + hexAndText(first) +
                                "\n" + "     2            7  1048553    05  " + hexAndText(second) +
                                "\n" + "     3            9  1048581    02  " + hexAndText(third) +
                                "\n")
        << "the output differs; it has " << full.out.size() << " bytes";
}

struct BoundCase {
    const char* name;
    const char* command;
    QByteArray (*movie)(); // made when the case runs: the movies are large
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

// A movie of a million empty packets.
QByteArray emptyPackets() {
    constexpr std::int32_t count = 1'000'000;
    QByteArray bytes = hex("03 01");
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(static_cast<char>((count >> shift) & 0xFF));
    }
    return bytes + QByteArray(qsizetype{count} * 8, '\0');
}

// A movie of one packet of 16 MiB.
QByteArray onePacket() {
    Movie movie;
    movie.append(0, pattern(qsizetype{16} * 1024 * 1024));
    return serializeMovie(movie);
}

class MovieToolMemory : public MovieTool, public ::testing::WithParamInterface<BoundCase> {};

// Each case needs several times the movie's size when the movie is held whole (for the notes of
// its packets, or the text of its bytes), far more than the cap; read as it streams, it fits.
TEST_P(MovieToolMemory, StaysWithinAFixedAddressSpaceWhateverTheMovieHolds) {
#if defined(KINORELL_ADDRESS_SANITIZER) || !defined(Q_OS_UNIX)
    GTEST_SKIP() << "needs a cap on the address space of the tool";
#else
    const BoundCase& c = GetParam();
    const QString path = file(QStringLiteral("big.rec"), c.movie());
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit cap{rlim_t{128} * 1024 * 1024, rlim_t{128} * 1024 * 1024};
        setrlimit(RLIMIT_AS, &cap);
    });
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(toolPath(), QString::fromLatin1(c.command).split(QLatin1Char(' ')) << path);
    ASSERT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Movies, MovieToolMemory,
    ::testing::Values(BoundCase{"VerifyOfAMillionEmptyPackets", "verify", emptyPackets},
                      BoundCase{"FullDumpOfOneLargePacket", "dump --full", onePacket}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(MovieToolHelp, DescribesEveryCommandAndExitsWithZero) {
    const ToolRun run = runTool({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"Usage:", "info FILE", "dump [--full] FILE", "verify FILE"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace kinorell
