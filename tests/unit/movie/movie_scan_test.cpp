#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "movie/movie_scan.h"
#include "support/hex.h"
#include "support/movie/movies.h"

#include <numeric>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::movieOf;

QByteArray threePackets() {
    return serializeMovie(movieOf({{0, "login burst"}, {1'500, hex("01 00 AA")}, {4'200, "late"}}));
}

MovieFacts someFacts() {
    MovieFacts facts;
    facts.clientVersion = "7.60";
    facts.character = "Ann";
    // Unlike the records: the summary must come from the trailer, not from a scan.
    facts.duration = 9'000;
    facts.packetCount = 7;
    facts.markers = {{1'000, "raid"}};
    return facts;
}

class MovieScanFiles : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = folder.filePath(QStringLiteral("movie%1.rec").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;

private:
    int m_files = 0;
};

struct SummaryCase {
    const char* what;
    QByteArray file;
    bool playable;
    bool hasFacts;
    std::int32_t duration;
    std::int32_t packets;
    const char* errorPart;
};

TEST_F(MovieScanFiles, SummarisesFromTheTrailerOrFromOneScan) {
    QByteArray badChecksum = threePackets() + encodeMovieTrailer(someFacts());
    badChecksum[threePackets().size() + 2] ^= 0x40;
    QByteArray cut = threePackets();
    cut.chop(2);
    QByteArray hugeCount = threePackets();
    hugeCount.replace(2, 4, hex("FF FF FF 7F"));
    QByteArray negativeLength = threePackets();
    negativeLength.replace(6, 4, hex("FF FF FF FF"));
    const std::vector<SummaryCase> cases = {
        {"a trailer says it all", threePackets() + encodeMovieTrailer(someFacts()), true, true,
         9'000, 7, ""},
        {"no trailer: the records are scanned", threePackets(), true, false, 4'200, 3, ""},
        {"a damaged trailer is ignored and the records scanned", badChecksum, true, false, 4'200, 3,
         ""},
        {"an empty movie", serializeMovie(Movie{}), true, false, 0, 0, ""},
        {"the last record is cut", cut, false, false, 1'500, 2, "packet 3"},
        {"a count past the records", hugeCount, false, false, 4'200, 3, "packet 4"},
        {"a negative length", negativeLength, false, false, 0, 0, "packet 1"},
        {"another version", hex("02 01 00 00 00 00"), false, false, 0, 0, "not a Kinorell movie"},
        {"too short", hex("03 01 00"), false, false, 0, 0, "too short"},
        {"empty", {}, false, false, 0, 0, "empty"},
    };
    for (const SummaryCase& c : cases) {
        const QString path = write(c.file);
        const MovieSummary summary = summarizeMovieFile(path);
        EXPECT_EQ(summary.size, c.file.size()) << c.what;
        EXPECT_EQ(summary.error.isEmpty(), c.playable)
            << c.what << ": " << summary.error.toStdString();
        EXPECT_TRUE(summary.error.contains(QString::fromLatin1(c.errorPart))) << c.what;
        EXPECT_EQ(summary.facts.has_value(), c.hasFacts) << c.what;
        EXPECT_EQ(summary.duration, c.duration) << c.what;
        EXPECT_EQ(summary.packetCount, c.packets) << c.what;
    }
}

TEST_F(MovieScanFiles, TellsWhyATrailerWasIgnored) {
    QByteArray damaged = threePackets() + encodeMovieTrailer(someFacts());
    damaged[threePackets().size() + 2] ^= 0x40;
    const MovieSummary summary = summarizeMovieFile(write(damaged));
    EXPECT_FALSE(summary.trailerNote.isEmpty());
    EXPECT_TRUE(summarizeMovieFile(write(threePackets())).trailerNote.isEmpty())
        << "no trailer at all is not worth a note";
}

TEST_F(MovieScanFiles, RefusesWhatIsNotAFile) {
    EXPECT_FALSE(summarizeMovieFile(folder.path()).error.isEmpty());
    EXPECT_FALSE(summarizeMovieFile(folder.filePath(QStringLiteral("gone.rec"))).error.isEmpty());
}

TEST_F(MovieScanFiles, TimelineCountsEveryByteOfServerDataInItsInterval) {
    const QByteArray big(100'000, 'x'); // longer than one read of the scan
    const Movie movie =
        movieOf({{-50, "odd"}, {0, "ab"}, {999, "c"}, {1'000, big}, {9'999, "end"}});
    const QString path = write(serializeMovie(movie) + encodeMovieTrailer(someFacts()));

    const ServerDataTimeline timeline = serverDataTimeline(path, 10);
    EXPECT_TRUE(timeline.error.isEmpty()) << timeline.error.toStdString();
    EXPECT_EQ(timeline.length, 9'999);
    EXPECT_EQ(timeline.intervalMs, 1'000);
    ASSERT_EQ(timeline.bytes.size(), 10U);
    EXPECT_EQ(timeline.bytes[0], 3 + 2 + 1) << "a time before 0 counts in the first interval";
    EXPECT_EQ(timeline.bytes[1], big.size());
    EXPECT_EQ(timeline.bytes[9], 3);
    EXPECT_EQ(std::accumulate(timeline.bytes.begin(), timeline.bytes.end(), qint64{0}),
              3 + 2 + 1 + big.size() + 3);
}

TEST_F(MovieScanFiles, TimelineOfACutMovieHoldsWhatWasRead) {
    QByteArray cut = threePackets();
    cut.chop(2);
    const ServerDataTimeline timeline = serverDataTimeline(write(cut), 4);
    EXPECT_FALSE(timeline.error.isEmpty());
    EXPECT_EQ(timeline.length, 1'500);
    EXPECT_EQ(std::accumulate(timeline.bytes.begin(), timeline.bytes.end(), qint64{0}),
              QByteArray("login burst").size() + 3);

    const ServerDataTimeline none = serverDataTimeline(write(QByteArray("junk")), 4);
    EXPECT_FALSE(none.error.isEmpty());
    EXPECT_EQ(none.bytes, std::vector<qint64>(4, 0));
}

} // namespace
} // namespace kinorell
