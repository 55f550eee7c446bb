// The recording journal: its layout on the disk at every step of its flushes, its names, and what
// the next start makes of a journal that a crash, a kill or a power cut left behind.

#include "movie/movie_file.h"
#include "platform/journal_file.h"
#include "recorder/movie_journal.h"
#include "support/hex.h"

#include <cctype>
#include <deque>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

/// Holds the journal's background work until the test runs it, so the file can be read between
/// the sync and its completion.
struct ManualRunner {
    struct Pending {
        std::function<void()> job;
        std::function<void()> done;
    };
    std::deque<Pending> pending;

    BackgroundRunner runner() {
        return [this](std::function<void()> job, std::function<void()> done) {
            pending.push_back({std::move(job), std::move(done)});
        };
    }
    void runJob() { pending.front().job(); }
    void complete() {
        Pending next = std::move(pending.front());
        pending.pop_front();
        next.done();
    }
    void runAll() {
        while (!pending.empty()) {
            runJob();
            complete();
        }
    }
};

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
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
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

    ASSERT_TRUE(journal->append(0, hex("AA BB")));
    ASSERT_TRUE(journal->append(1250, hex("CC")));
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(header0))
        << "the records of a turn of the event loop wait for its end";
    ASSERT_TRUE(journal->writeOut());
    EXPECT_EQ(journal->writtenPackets(), 2);
    EXPECT_EQ(toHex(fileBytes(journal->filePath())), toHex(header0 + first + second))
        << "then they are in the file; the count waits for a flush";

    journal->flush();
    EXPECT_TRUE(journal->isFlushing());
    ASSERT_TRUE(journal->append(1264, hex("00 00 DD")));
    journal->flush(); // asked for while one runs: writes out now, and follows it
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
    EXPECT_EQ(toHex(fileBytes(journal->filePath())),
              toHex(hex("03 01 03 00 00 00") + first + second + third));

    journal->flush();
    EXPECT_TRUE(runner.pending.empty()) << "nothing new, nothing to flush";

    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(journal->filePath(), movie, &error)) << error.toStdString();
    ASSERT_EQ(movie.packetCount(), 3);
    EXPECT_EQ(movie.lngTime(2), 1250);
    EXPECT_EQ(movie.packet(3).strData.toByteArray(), hex("00 00 DD"));
}

TEST_F(JournalTest, FinishFlushesTheRestAfterTheJournalIsGone_andDiscardRemovesTheFile) {
    auto journal = create();
    ASSERT_TRUE(journal);
    const QString kept = journal->filePath();
    ASSERT_TRUE(journal->append(0, hex("AA")));
    journal->finish();
    journal.reset();
    runner.runAll();
    EXPECT_EQ(toHex(fileBytes(kept)), toHex(hex("03 01 01 00 00 00  01 00 00 00 00 00 00 00 AA")));

    auto second = create();
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(second->filePath()).fileName(),
              QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"))
        << "a second journal of the same second never takes the first one's file";
    ASSERT_TRUE(second->append(0, hex("BB")));
    second->flush();
    second->discard();
    runner.runAll(); // a flush that was running when the file went
    EXPECT_EQ(files(), QStringList{kJournalName});
}

TEST_F(JournalTest, ManyRecordsWaiting_areWrittenOutWithoutWaitingForTheTurnToEnd) {
    auto journal = create();
    ASSERT_TRUE(journal);
    const QByteArray packet(1000, 'p');
    int appended = 0;
    while (journal->writtenPackets() == 0 && appended < 1000) {
        ASSERT_TRUE(journal->append(appended, packet));
        ++appended;
    }
    EXPECT_LT(appended, 100) << "a turn's packets are not all held in memory";
    EXPECT_EQ(fileBytes(journal->filePath()).size(), 6 + appended * (8 + 1000));
}

TEST(JournalNames, AreMadeFromTheStartTimeAndNeverOfferedAsMovies) {
    EXPECT_EQ(journalFileName(kStart), kJournalName);
    struct Case {
        const char* name;
        bool journal;
        const char* recovered;
    };
    for (const Case& c : {
             Case{"Recording 2026-12-16 21-04-33.rec.part", true,
                  "Recovered 2026-12-16 21-04-33.rec"},
             Case{"Recording 2026-12-16 21-04-33 (2).rec.part", true,
                  "Recovered 2026-12-16 21-04-33.rec"},
             Case{"Recording 2026-12-16 21-04-33.rec", false, ""},
             Case{"Recording 2026-12-16.rec.part", false, ""},
             Case{"recording 2026-12-16 21-04-33.rec.part", false, ""},
             Case{"Recording 2026-12-16 21-04-33.rec.part.rec", false, ""},
             Case{"Recording ../2026-12-16 21-04-33.rec.part", false, ""},
         }) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(isJournalFileName(name), c.journal) << c.name;
        EXPECT_EQ(recoveredMovieName(name), QString::fromLatin1(c.recovered)) << c.name;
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

// A journal as a crash leaves it: three records of 2, 1 and 3 bytes, taken whole or damaged.
QByteArray journalBytes(std::int32_t count) {
    QByteArray bytes = hex("03 01");
    bytes += QByteArray(reinterpret_cast<const char*>(&count), 4);
    bytes += hex("02 00 00 00  00 00 00 00  AA BB");
    bytes += hex("01 00 00 00  E2 04 00 00  CC");
    bytes += hex("03 00 00 00  F0 04 00 00  00 00 DD");
    return bytes;
}

struct RecoveryCase {
    const char* what;
    QByteArray bytes;
    int packets; // 0: the journal holds no whole packet and is removed
};

void PrintTo(const RecoveryCase& c, std::ostream* out) {
    *out << c.what;
}

class RecoveryTest : public JournalTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryTest, YieldsEveryWholePacketBeforeTheDamage) {
    const RecoveryCase& c = GetParam();
    {
        QFile file(path(kJournalName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }

    const JournalRecovery recovery = recoverJournals(dir.path());

    const QString movieName = QStringLiteral("Recovered 2026-12-16 21-04-33.rec");
    ASSERT_EQ(recovery.logLines.size(), 1) << recovery.logLines.join(u'\n').toStdString();
    if (c.packets == 0) {
        EXPECT_TRUE(files().isEmpty()) << "removed";
        EXPECT_TRUE(recovery.movies.isEmpty());
        EXPECT_TRUE(recovery.logLines[0].contains(kJournalName));
        return;
    }
    EXPECT_EQ(files(), QStringList{movieName}) << "the journal became the movie";
    EXPECT_EQ(recovery.movies, QStringList{movieName});
    EXPECT_TRUE(recovery.logLines[0].contains(movieName));
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(path(movieName), movie, &error)) << error.toStdString();
    const std::vector<QByteArray> expected = {hex("AA BB"), hex("CC"), hex("00 00 DD")};
    ASSERT_EQ(movie.packetCount(), c.packets);
    for (int i = 1; i <= c.packets; ++i) {
        EXPECT_EQ(movie.packet(i).strData.toByteArray(), expected[std::size_t(i - 1)]) << i;
    }
    const qint64 recordSizes[] = {10, 9, 11};
    qint64 size = 6;
    for (int i = 0; i < c.packets; ++i) {
        size += recordSizes[i];
    }
    EXPECT_EQ(QFileInfo(path(movieName)).size(), size)
        << "nothing past the last whole packet is kept";
}

INSTANTIATE_TEST_SUITE_P(
    CutAndDamagedJournals, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"whole, counted", journalBytes(3), 3},
        RecoveryCase{"killed before the last flush: the count lags", journalBytes(1), 3},
        RecoveryCase{"no flush at all", journalBytes(0), 3},
        RecoveryCase{"a count beyond the records", journalBytes(9), 3},
        RecoveryCase{"cut inside the last packet's bytes", journalBytes(2).chopped(1), 2},
        RecoveryCase{"cut inside a record's header", journalBytes(2).chopped(11 - 5), 2},
        RecoveryCase{"zeros where unsynced records were", journalBytes(2) + QByteArray(4096, 0), 3},
        RecoveryCase{"a time that goes back",
                     journalBytes(3).chopped(11) + hex("03 00 00 00 10 00 00 00 00 00 DD"), 2},
        RecoveryCase{"a negative length",
                     journalBytes(3).left(16) + hex("FF FF FF FF 00 00 00 00 CC"), 1},
        RecoveryCase{"only the header", journalBytes(0).left(6), 0},
        RecoveryCase{"cut inside the header", journalBytes(0).left(4), 0},
        RecoveryCase{"empty", QByteArray(), 0},
        RecoveryCase{"not a movie's header", hex("02 01") + journalBytes(3).mid(2), 0}),
    [](const ::testing::TestParamInfo<RecoveryCase>& param) {
        QByteArray name(param.param.what);
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name.toStdString();
    });

TEST_F(JournalTest, RecoveryNeverOverwrites_namesEveryMovie_andLeavesOthersAlone) {
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("Recovered 2026-12-16 21-04-33.rec"), QByteArray("an older movie"));
    write(kJournalName, journalBytes(1));
    write(QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"), journalBytes(3));
    write(QStringLiteral("Recording 2026-12-17 08-00-00.rec.part"), journalBytes(0));
    write(QStringLiteral("notes.rec.part"), journalBytes(3));
    // A journal that a running recording holds (here: another open file of this process).
    QString error;
    auto live = platform::JournalFile::createNew(
        path(QStringLiteral("Recording 2026-12-18 10-00-00.rec.part")), &error);
    ASSERT_TRUE(live) << error.toStdString();

    const JournalRecovery recovery = recoverJournals(dir.path());

    const QStringList made = {QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec"),
                              QStringLiteral("Recovered 2026-12-16 21-04-33 (3).rec"),
                              QStringLiteral("Recovered 2026-12-17 08-00-00.rec")};
    EXPECT_EQ(recovery.movies, made);
    ASSERT_EQ(recovery.logLines.size(), 1) << "one line for them all";
    for (const QString& movie : made) {
        EXPECT_TRUE(recovery.logLines[0].contains(movie)) << recovery.logLines[0].toStdString();
    }
    EXPECT_EQ(fileBytes(path(QStringLiteral("Recovered 2026-12-16 21-04-33.rec"))),
              QByteArray("an older movie"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Recording 2026-12-18 10-00-00.rec.part"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33 (3).rec"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33.rec"),
                                    QStringLiteral("Recovered 2026-12-17 08-00-00.rec"),
                                    QStringLiteral("notes.rec.part")}));
}

} // namespace
} // namespace kinorell
