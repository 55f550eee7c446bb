// The recording journal: its layout on the disk at every step of its flushes, its names, and how
// it becomes the saved movie.

#include "movie/free_file_name.h"
#include "movie/movie_file.h"
#include "movie/movie_journal.h"
#include "support/hex.h"
#include "support/movie/manual_runner.h"
#include "support/movie/movies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::ManualRunner;
using test::movieOf;
using test::toHex;

const QDateTime kStart(QDate(2026, 12, 16), QTime(21, 4, 33));
const QString kJournalName = QStringLiteral("Recording 2026-12-16 21-04-33.rec.part");

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }
    [[nodiscard]] QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<MovieJournal> create() {
        QString error;
        auto journal = MovieJournal::create(dir.path(), kStart, runner.runner(), &error);
        EXPECT_TRUE(journal) << error.toStdString();
        return journal;
    }

    QTemporaryDir dir;
    ManualRunner runner;
};

TEST_F(JournalTest, TheFileReadsAsAMovieOfTheFlushedPacketsAtEveryStep) {
    auto journal = create();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->filePath(), path(kJournalName));
    const QByteArray header0 = hex("03 01 00 00 00 00");
    const QByteArray first = hex("02 00 00 00  00 00 00 00  AA BB");
    const QByteArray second = hex("01 00 00 00  E2 04 00 00  CC");
    const QByteArray third = hex("03 00 00 00  F0 04 00 00  00 00 DD");
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(header0)) << "the header comes first";

    Movie movie;
    movie.append(0, hex("AA BB"));
    movie.append(1250, hex("CC"));
    EXPECT_EQ(journal->waitingBytes(movie), 19);
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(header0))
        << "the records of a turn of the event loop wait for its end";
    ASSERT_TRUE(journal->writeOut(movie));
    EXPECT_EQ(journal->writtenPackets(), 2);
    EXPECT_EQ(journal->waitingBytes(movie), 0);
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(header0 + first + second))
        << "then they are in the file, as the movie in memory holds them; the count waits";

    journal->flush(movie);
    EXPECT_TRUE(journal->isFlushing());
    movie.append(1264, hex("00 00 DD"));
    journal->flush(movie); // asked for while one runs: writes out now, and follows it
    ASSERT_EQ(runner.pending.size(), 1U);
    runner.runJob();
    EXPECT_EQ(toHex(fileBytes(journal->filePath())),
              toHex(hex("03 01 02 00 00 00") + first + second + third))
        << "the flush counts the packets it pushed to the disk, not the one appended during it";
    runner.complete();
    EXPECT_EQ(journal->flushedPackets(), 2);

    ASSERT_EQ(runner.pending.size(), 1U) << "the flush asked for meanwhile";
    runner.runAll();
    EXPECT_EQ(journal->flushedPackets(), 3);
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(serializeMovie(movie)));

    journal->flush(movie);
    EXPECT_TRUE(runner.pending.empty()) << "nothing new, nothing to flush";
}

TEST_F(JournalTest, FinishFlushesTheRestAfterTheJournalIsGone_andDiscardRemovesTheFile) {
    auto journal = create();
    ASSERT_TRUE(journal);
    const QString kept = journal->filePath();
    journal->finish(movieOf({{0, hex("AA")}}));
    journal.reset();
    runner.runAll();
    EXPECT_EQ(toHex(fileBytes(kept)), toHex(hex("03 01 01 00 00 00  01 00 00 00 00 00 00 00 AA")));

    auto second = create();
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(second->filePath()).fileName(),
              QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"))
        << "a second journal of the same second never takes the first one's file";
    second->flush(movieOf({{0, hex("BB")}}));
    second->discard();
    runner.runAll(); // a flush that was running when the file went
    EXPECT_EQ(files(), QStringList{kJournalName});
}

TEST_F(JournalTest, ANameTakenByALinkThatLeadsNowhere_isPassedOver) {
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(kJournalName)));
    auto journal = create();
    ASSERT_TRUE(journal);
    EXPECT_EQ(QFileInfo(journal->filePath()).fileName(),
              QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere")))) << "nothing made through it";
    EXPECT_EQ(freeFileName(dir.path(), kJournalName, QStringLiteral(".rec.part")),
              QStringLiteral("Recording 2026-12-16 21-04-33 (3).rec.part"));
}

TEST(JournalNames, AreMadeFromTheStartTimeAndNeverOfferedAsMovies) {
    EXPECT_EQ(journalFileName(kStart), kJournalName);
    struct Case {
        const char* name;
        bool journal;
    };
    for (const Case& c : {
             Case{"Recording 2026-12-16 21-04-33.rec.part", true},
             Case{"Recording 2026-12-16 21-04-33 (2).rec.part", true},
             Case{"Recording 2026-12-16 21-04-33.rec", false},
             Case{"Recording 2026-12-16.rec.part", false},
             Case{"recording 2026-12-16 21-04-33.rec.part", false},
             Case{"Recording 2026-12-16 21-04-33.rec.part.rec", false},
             Case{"Recording ../2026-12-16 21-04-33.rec.part", false},
         }) {
        EXPECT_EQ(isJournalFileName(QString::fromLatin1(c.name)), c.journal) << c.name;
    }
    EXPECT_FALSE(QDir::match(QStringLiteral("*.rec"), kJournalName))
        << "the movie list takes *.rec";
}

TEST_F(JournalTest, AFreeNameNumbersTheStemAndKeepsTheExtension) {
    const QString movie = QStringLiteral("Recovered 2026-12-16 21-04-33.rec");
    EXPECT_EQ(freeFileName(dir.path(), movie, QStringLiteral(".rec")), movie);
    for (const QString& taken : {movie, QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec")}) {
        QFile file(path(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(freeFileName(dir.path(), movie, QStringLiteral(".rec")),
              QStringLiteral("Recovered 2026-12-16 21-04-33 (3).rec"));
}

// --- The journal becomes the movie ----------------------------------------------------------

/// A movie of `packets` packets of a few hundred bytes of every value.
Movie recordedMovie(int packets) {
    Movie movie;
    for (int i = 0; i < packets; ++i) {
        QByteArray data(100 + (i * 37) % 400, '\0');
        for (qsizetype b = 0; b < data.size(); ++b) {
            data[b] = static_cast<char>(i + b);
        }
        movie.append(i * 20, data);
    }
    return movie;
}

TEST_F(JournalTest, FinishedAsTheMovie_itIsByteForByteWhatASaveFromMemoryWrites) {
    const Movie movie = recordedMovie(300);
    ASSERT_TRUE(writeMovieFile(path(QStringLiteral("from memory.rec")), movie));
    // An older, longer movie of the name: replaced whole.
    ASSERT_TRUE(writeMovieFile(path(QStringLiteral("duel.rec")), recordedMovie(400)));

    auto journal = create();
    ASSERT_TRUE(journal);
    journal->flush(movie); // a flush runs when the recording stops
    QStringList outcome;
    journal->finishAs(movie, path(QStringLiteral("duel.rec")),
                      [&](const QString& error) { outcome << error; });
    journal.reset();
    EXPECT_EQ(fileBytes(path(QStringLiteral("duel.rec"))), serializeMovie(recordedMovie(400)))
        << "the old movie stays whole until the new one is on the disk";
    runner.runAll();

    EXPECT_EQ(outcome, QStringList{QString()});
    EXPECT_EQ(fileBytes(path(QStringLiteral("duel.rec"))),
              fileBytes(path(QStringLiteral("from memory.rec"))));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("duel.rec"), QStringLiteral("from memory.rec")}))
        << "the journal became the movie";
}

TEST_F(JournalTest, ATrailerFollowsTheLastRecord_andReadersLoadTheSameMovie) {
    const Movie movie = recordedMovie(5);
    auto journal = create();
    ASSERT_TRUE(journal);
    QString outcome = QStringLiteral("none");
    journal->finishAs(
        movie, path(QStringLiteral("game.rec")), [&](const QString& error) { outcome = error; },
        hex("CA FE"));
    runner.runAll();
    ASSERT_TRUE(outcome.isEmpty()) << outcome.toStdString();
    EXPECT_EQ(fileBytes(path(QStringLiteral("game.rec"))), serializeMovie(movie) + hex("CA FE"));
    Movie loaded;
    ASSERT_TRUE(readMovieFile(path(QStringLiteral("game.rec")), loaded));
    EXPECT_TRUE(loaded == movie);
}

TEST_F(JournalTest, AMovieThatCannotTakeItsName_leavesTheJournalWholeForTheNextStart) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("duel.rec")));
    const Movie movie = recordedMovie(20);
    auto journal = create();
    ASSERT_TRUE(journal);
    QString outcome;
    journal->finishAs(movie, path(QStringLiteral("duel.rec")),
                      [&](const QString& error) { outcome = error; });
    runner.runAll();

    EXPECT_TRUE(
        outcome.startsWith(QStringLiteral("cannot save ") + path(QStringLiteral("duel.rec"))))
        << outcome.toStdString();
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("duel.rec"))).isDir());
    EXPECT_EQ(toHex(fileBytes(path(kJournalName))), toHex(serializeMovie(movie)))
        << "every packet written and counted";
}

TEST_F(JournalTest, AJournalRemovedBeforeItIsFinished_savesNothingUnderTheMoviesName) {
#ifdef Q_OS_WIN
    // Windows keeps the name of a removed file that is still open until its last handle closes
    // (Wine even opens that same file again under it): no other file can take the name.
    GTEST_SKIP() << "another file cannot take the name of an open journal here";
#endif
    const Movie movie = recordedMovie(3);
    auto journal = create();
    ASSERT_TRUE(journal);
    ASSERT_TRUE(QFile::remove(path(kJournalName)));
    // Something else now has the journal's name: it must not become the movie.
    {
        QFile impostor(path(kJournalName));
        ASSERT_TRUE(impostor.open(QIODevice::WriteOnly));
        impostor.write("not the recording");
    }
    QString outcome;
    journal->finishAs(movie, path(QStringLiteral("duel.rec")),
                      [&](const QString& error) { outcome = error; });
    runner.runAll();
    EXPECT_TRUE(outcome.contains(QStringLiteral("was removed"))) << outcome.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("duel.rec"))));
    EXPECT_EQ(fileBytes(path(kJournalName)), QByteArray("not the recording"));
}

} // namespace
} // namespace kinorell
