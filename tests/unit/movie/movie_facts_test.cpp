#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "support/hex.h"
#include "support/movie/movies.h"

#include <functional>
#include <string>

#include <QBuffer>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::movieOf;

MovieFacts fullFacts() {
    MovieFacts facts = test::gameFacts();
    facts.loginPort = 7272;
    // Blanked by the scramble list: zero bytes of the name's length.
    facts.character = QByteArray(9, '\0');
    facts.startedAtUtcMs = 1'797'000'000'123;
    facts.duration = 3'600'000;
    facts.packetCount = 2;
    facts.markers = {{1'000, "raid"}, {2'500, ""}, {2'500, "boss \xE9"}};
    facts.writtenBy = "0.9.0";
    return facts;
}

/// A whole movie file: its records, then `trailer`.
QByteArray movieFile(const QByteArray& trailer) {
    return serializeMovie(movieOf({{0, "first"}, {250, hex("00 FF 01")}})) + trailer;
}

qint64 recordsEnd() {
    return movieFile({}).size();
}

MovieTrailer parse(const QByteArray& file, std::optional<qint64> end = recordsEnd()) {
    return parseMovieTrailer(file, file.size(), end);
}

TEST(MovieTrailer, ChecksumIsTheCrc32OfZip) {
    EXPECT_EQ(movie_trailer::checksum("123456789"), 0xCBF43926U);
}

TEST(MovieTrailer, CarriesEveryFactThroughTheFile) {
    const QByteArray trailer = encodeMovieTrailer(fullFacts());
    const MovieTrailer read = parse(movieFile(trailer));
    ASSERT_TRUE(read.facts) << read.note.toStdString();
    EXPECT_EQ(*read.facts, fullFacts());
    EXPECT_EQ(read.size, trailer.size());
    EXPECT_TRUE(read.note.isEmpty());
}

TEST(MovieTrailer, WritesOnlyWhatIsKnown) {
    // A recovered movie knows its packets and when it started, nothing of the game.
    MovieFacts facts;
    facts.startedAtUtcMs = 0;
    facts.duration = 12;
    facts.packetCount = 1;
    const MovieTrailer read = parse(movieFile(encodeMovieTrailer(facts)), std::nullopt);
    ASSERT_TRUE(read.facts);
    EXPECT_EQ(*read.facts, facts);
    EXPECT_FALSE(parse(movieFile(encodeMovieTrailer(MovieFacts{}))).facts->startedAtUtcMs);
}

TEST(MovieTrailer, CutsWhatWouldNotFitAndStaysWithinTheBound) {
    MovieFacts facts = fullFacts();
    facts.loginHost = QByteArray(500, 'h');
    facts.character = QByteArray(500, 'c');
    facts.markers.assign(200, MovieMarker{5, QByteArray(100, 'm')});
    const QByteArray trailer = encodeMovieTrailer(facts);
    EXPECT_LE(trailer.size(), movie_trailer::kMaxBodySize + movie_trailer::kFooterSize);

    const MovieTrailer read = parse(movieFile(trailer));
    ASSERT_TRUE(read.facts) << read.note.toStdString();
    EXPECT_EQ(read.facts->loginHost, QByteArray(movie_trailer::kMaxTextSize, 'h'));
    EXPECT_EQ(read.facts->character, QByteArray(movie_trailer::kMaxTextSize, 'c'));
    ASSERT_EQ(read.facts->markers.size(), movie_trailer::kMaxMarkers);
    EXPECT_EQ(read.facts->markers.back().label, QByteArray(movie_trailer::kMaxLabelSize, 'm'));
}

TEST(MovieTrailer, ReadersThatStopAtTheCountLoadTheSameMovie) {
    const QByteArray plain = movieFile({});
    QByteArray withTrailer = movieFile(encodeMovieTrailer(fullFacts()));
    Movie fromPlain;
    Movie fromTrailer;
    QBuffer buffer(&withTrailer);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(readMovie(buffer, withTrailer.size(), fromTrailer));
    QByteArray plainCopy = plain;
    QBuffer plainBuffer(&plainCopy);
    ASSERT_TRUE(plainBuffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(readMovie(plainBuffer, plain.size(), fromPlain));
    EXPECT_EQ(fromTrailer, fromPlain);

    // The trailer is found from the end of the device, whose place is left where it was.
    ASSERT_TRUE(buffer.seek(3));
    const MovieTrailer read = readMovieTrailer(buffer, withTrailer.size(), recordsEnd());
    ASSERT_TRUE(read.facts);
    EXPECT_EQ(*read.facts, fullFacts());
    EXPECT_EQ(buffer.pos(), 3);
}

/// A trailer of `body` with a footer that matches it, unless a case changes the footer.
QByteArray trailerOf(const QByteArray& body) {
    QByteArray footer(8, '\0');
    const auto size = static_cast<std::uint32_t>(body.size());
    const std::uint32_t sum = movie_trailer::checksum(body);
    for (int i = 0; i < 4; ++i) {
        footer[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        footer[4 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    }
    return body + footer + movie_trailer::kMagic;
}

/// The body of a sound trailer of fullFacts().
QByteArray soundBody() {
    const QByteArray trailer = encodeMovieTrailer(fullFacts());
    return trailer.first(trailer.size() - movie_trailer::kFooterSize);
}

struct DamageCase {
    const char* name;
    std::function<QByteArray()> file;
    /// Part of the note; nullptr: no trailer was seen at all, and nothing is said.
    const char* note;
    std::optional<qint64> end = recordsEnd();
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedTrailer : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTrailer, IsIgnoredWithANoteAndNeverTrusted) {
    const DamageCase& c = GetParam();
    const QByteArray file = c.file();
    const MovieTrailer read = parseMovieTrailer(file, file.size(), c.end);
    EXPECT_FALSE(read.facts);
    EXPECT_EQ(read.size, 0);
    if (c.note == nullptr) {
        EXPECT_TRUE(read.note.isEmpty()) << read.note.toStdString();
    } else {
        EXPECT_TRUE(read.note.contains(QLatin1String(c.note))) << read.note.toStdString();
    }
    // The movie itself still loads.
    Movie movie;
    QByteArray copy = file;
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readMovie(buffer, file.size(), movie));
}

QByteArray withField(const QByteArray& field) {
    return movieFile(trailerOf(soundBody() + field));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTrailer,
    testing::Values(
        DamageCase{"none", [] { return movieFile({}); }, nullptr},
        DamageCase{"other bytes after the records", [] { return movieFile("extra"); }, nullptr},
        DamageCase{"cut at the end",
                   [] { return movieFile(encodeMovieTrailer(fullFacts())).chopped(1); }, nullptr},
        DamageCase{"wrong magic",
                   [] {
                       QByteArray file = movieFile(encodeMovieTrailer(fullFacts()));
                       file[file.size() - 1] = 'X';
                       return file;
                   },
                   nullptr},
        DamageCase{"longer than a trailer may be",
                   [] { return movieFile(trailerOf(QByteArray(5000, '\1'))); },
                   "more than the 4096"},
        DamageCase{"a length running past the file",
                   [] {
                       QByteArray file = serializeMovie(Movie()) + trailerOf(soundBody());
                       // The footer claims more bytes than the file holds before it.
                       file.remove(6, 4);
                       return file;
                   },
                   "past the start of the movie", std::nullopt},
        DamageCase{"not where the last packet ends",
                   [] { return movieFile("x" + encodeMovieTrailer(fullFacts())); },
                   "does not start where the last packet ends"},
        DamageCase{"a changed byte",
                   [] {
                       QByteArray file = movieFile(encodeMovieTrailer(fullFacts()));
                       file[recordsEnd() + 5] = static_cast<char>(file[recordsEnd() + 5] ^ 0x20);
                       return file;
                   },
                   "checksum"},
        DamageCase{"empty", [] { return movieFile(trailerOf({})); }, "empty"},
        DamageCase{"a newer layout",
                   [] {
                       QByteArray body = soundBody();
                       body[0] = 2;
                       return movieFile(trailerOf(body));
                   },
                   "newer"},
        DamageCase{"a port of three bytes",
                   [] { return movieFile(trailerOf(hex("01 04 03 00 01 02 03"))); }, "wrong size"},
        DamageCase{"a client build of zero",
                   [] { return movieFile(trailerOf(hex("01 01 01 00 00"))); }, "wrong size"},
        DamageCase{"a marker without its time", [] { return withField(hex("0A 02 00 01 02")); },
                   "wrong size"},
        DamageCase{"a negative duration",
                   [] { return movieFile(trailerOf(hex("01 08 04 00 FF FF FF FF"))); }, "negative"},
        DamageCase{"a field given twice", [] { return withField(hex("05 01 00 41")); }, "twice"},
        DamageCase{"a field running past the body", [] { return withField(hex("05 10 00 41")); },
                   "past its end"},
        DamageCase{"a field header cut short", [] { return withField(hex("05 01")); },
                   "cut short"}),
    [](const testing::TestParamInfo<DamageCase>& param) {
        std::string name = param.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(MovieTrailer, SkipsTheFactsOfALaterKinorell) {
    // A field this program does not know, as a later version may add.
    const MovieTrailer read = parse(withField(hex("C8 03 00 01 02 03")));
    ASSERT_TRUE(read.facts) << read.note.toStdString();
    EXPECT_EQ(*read.facts, fullFacts());
}

} // namespace
} // namespace kinorell
