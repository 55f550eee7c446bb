// Record / Stop Recording: what is captured, when, and where and how it is saved.

#include "core/log.h"
#include "core/modes.h"
#include "core/version.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "movie/movie_records.h"
#include "recorder/recording_control.h"
#include "support/core/fake_clock.h"
#include "support/core/fake_prompter.h"
#include "support/file_size_limit.h"
#include "support/hex.h"
#include "support/log_file.h"
#include "support/movie/manual_runner.h"
#include "support/movie/movies.h"
#include "support/wine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::dataOf;
using test::FakeClock;
using test::FakePrompter;
using test::FileSizeLimit;
using test::hex;
using test::ManualRunner;
using test::toHex;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        recorder.setMovieFileName(QStringLiteral("duel"));
        recorder.setBackgroundRunner(test::immediateRunner());
    }

    /// Record, enter the game (the relay switches capture on), and capture `blocks`.
    void recordGame(const std::vector<QByteArray>& blocks) {
        recorder.toggleRecording();
        modes.enterGame();
        for (QByteArray block : blocks) {
            recorder.capture(block);
            clock.advance(10);
        }
    }

    [[nodiscard]] QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    [[nodiscard]] QByteArray bytesOf(const QString& name) const {
        QFile file(QDir(dir.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    [[nodiscard]] Movie readBack(const QString& name) const {
        Movie movie;
        QString error;
        EXPECT_TRUE(readMovieFile(QDir(dir.path()).filePath(name), movie, &error))
            << error.toStdString();
        return movie;
    }

    QTemporaryDir dir;
    Modes modes;
    Settings settings;
    MovieInMemory inMemory;
    FakeClock clock;
    FakePrompter prompter;
    Recorder recorder{modes, settings, inMemory, prompter, dir.path(), clock.function()};
};

TEST_F(RecorderTest, Record_armsCaptureEndsPlayModeAndStartsAnEmptyMovie) {
    modes.startPlayback();
    inMemory.MoviePackets.append(5, hex("01 00 AA"));
    int playbackOff = 0;
    QObject::connect(&modes, &Modes::playbackModeChanged, [&](bool on) {
        if (!on) {
            ++playbackOff;
        }
    });

    recorder.toggleRecording();

    EXPECT_TRUE(modes.recording());
    EXPECT_FALSE(modes.capturing()) << "capture waits for the game-world login";
    EXPECT_FALSE(modes.playbackMode());
    EXPECT_EQ(playbackOff, 1);
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 0);
}

TEST_F(RecorderTest, Capture_timesEachBlockFromTheFirst_afterBlankingTheListedNames) {
    settings.ScrambleNames = {"", "Bob"};
    recorder.toggleRecording();
    modes.enterGame();
    clock.now = 100000;
    QByteArray first = QByteArray("\x07\x00\x6A") + "to Bob";
    recorder.capture(first);
    clock.advance(750);
    QByteArray second = hex("01 00 6B");
    recorder.capture(second);

    ASSERT_EQ(inMemory.MoviePackets.packetCount(), 2);
    EXPECT_EQ(inMemory.MoviePackets.lngTime(1), 0);
    EXPECT_EQ(inMemory.MoviePackets.lngTime(2), 750);
    const QByteArray blanked = QByteArray("\x07\x00\x6A") + "to " + QByteArray(3, '\0');
    EXPECT_EQ(dataOf(inMemory.MoviePackets, 1), blanked);
    EXPECT_EQ(first, blanked) << "the block that goes on to the client is blanked too";
}

TEST_F(RecorderTest, Capture_storesNothingWhileCaptureIsOff) {
    recorder.toggleRecording();
    QByteArray block = hex("01 00 6B");
    recorder.capture(block);
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 0);
}

TEST_F(RecorderTest, StopWithNothingCaptured_writesNothingAndAsksNothing) {
    recorder.setMovieFileName(QString());
    recorder.toggleRecording();
    recorder.toggleRecording();
    EXPECT_FALSE(modes.recording());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(RecorderTest, Stop_savesTheCapturedBlocksAsTheyWereCapturedAndEmptiesTheMovie) {
    recordGame({hex("03 00 0A 01 02"), hex("01 00 6B"), hex("02 00 6C 00")});
    QString savedPath;
    QObject::connect(&recorder, &Recorder::movieSaved, [&](const QString& p) { savedPath = p; });

    recorder.toggleRecording();

    EXPECT_FALSE(modes.recording());
    EXPECT_FALSE(modes.capturing());
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 0);
    EXPECT_EQ(savedPath, QDir(dir.path()).filePath(QStringLiteral("duel.rec")));
    const Movie movie = readBack(QStringLiteral("duel.rec"));
    ASSERT_EQ(movie.packetCount(), 3);
    EXPECT_EQ(dataOf(movie, 1), hex("03 00 0A 01 02"));
    EXPECT_EQ(dataOf(movie, 3), hex("02 00 6C 00"));
    EXPECT_EQ(movie.lngTime(3), 20);
}

TEST_F(RecorderTest, TheSaveName_endsInRecWhateverItsCase) {
    struct Case {
        const char* typed;
        const char* saved;
    };
    // Each a name of its own: on Windows "duel.REC" and "duel.rec" are one file.
    for (const Case& c : {Case{"duel", "duel.rec"}, Case{"fight.REC", "fight.REC"},
                          Case{"brawl.Rec", "brawl.Rec"}, Case{"abc", "abc.rec"},
                          Case{"movie.rec.txt", "movie.rec.txt.rec"}, Case{"rec", "rec.rec"}}) {
        recorder.setMovieFileName(QString::fromLatin1(c.typed));
        recordGame({hex("01 00 6B")});
        recorder.toggleRecording();
        EXPECT_EQ(recorder.movieFileName(), QString::fromLatin1(c.saved))
            << "the box shows the completed name";
        EXPECT_TRUE(files().contains(QString::fromLatin1(c.saved))) << c.typed;
    }
}

TEST_F(RecorderTest, WithoutAName_theNameIsAskedFor_andTheAnswerGoesIntoTheBox) {
    recorder.setMovieFileName(QString());
    recordGame({hex("01 00 6B")});
    QStringList boxChanges;
    QObject::connect(&recorder, &Recorder::movieFileNameChanged,
                     [&](const QString& name) { boxChanges << name; });

    recorder.toggleRecording();
    ASSERT_EQ(prompter.questions.size(), 1U);
    EXPECT_EQ(prompter.questions[0].title, QStringLiteral("Save as"));
    EXPECT_EQ(prompter.questions[0].prompt, QStringLiteral("Save file as"));
    EXPECT_TRUE(recorder.isAskingForName());
    EXPECT_TRUE(files().isEmpty());

    prompter.answer(0, QStringLiteral("hunt"));
    EXPECT_FALSE(recorder.isAskingForName());
    EXPECT_EQ(recorder.movieFileName(), QStringLiteral("hunt.rec"));
    EXPECT_EQ(boxChanges, (QStringList{QStringLiteral("hunt"), QStringLiteral("hunt.rec")}));
    EXPECT_EQ(files(), QStringList{QStringLiteral("hunt.rec")});
}

TEST_F(RecorderTest, ACancelledNameQuestion_savesNothingAndSaysNothing) {
    recorder.setMovieFileName(QString());
    recordGame({hex("01 00 6B")});
    recorder.toggleRecording();
    prompter.answer(0, QString());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(RecorderTest, RecordWhileTheNameIsAskedFor_losesNeitherMovie) {
    recorder.setMovieFileName(QString());
    recordGame({hex("01 00 AA"), hex("01 00 BB")});
    recorder.toggleRecording(); // asks for a name
    recordGame({hex("01 00 CC")});

    prompter.answer(0, QStringLiteral("first"));

    const Movie first = readBack(QStringLiteral("first.rec"));
    ASSERT_EQ(first.packetCount(), 2);
    EXPECT_EQ(dataOf(first, 2), hex("01 00 BB"));
    ASSERT_EQ(inMemory.MoviePackets.packetCount(), 1) << "the new recording goes on untouched";
    EXPECT_EQ(dataOf(inMemory.MoviePackets, 1), hex("01 00 CC"));
    EXPECT_TRUE(modes.recording());
}

TEST_F(RecorderTest, ANameThatIsNotAPlainFileName_isRefusedWithAMessage_andTheBlocksAreKept) {
    for (const QString& name :
         {QStringLiteral("../duel"), QStringLiteral("sub/duel"), QStringLiteral("sub\\duel"),
          QStringLiteral(".."), QStringLiteral("a..rec"),
          QStringLiteral("du") + QChar(u'\0') + QStringLiteral("el"),
          QStringLiteral("/tmp/duel")}) {
        prompter.messages.clear();
        recorder.setMovieFileName(name);
        recordGame({hex("01 00 6B")});
        recorder.toggleRecording();

        ASSERT_EQ(prompter.messages.size(), 1U) << name.toStdString();
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Kinorell"));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
        EXPECT_EQ(inMemory.MoviePackets.packetCount(), 1) << "the captured blocks stay in memory";
        EXPECT_EQ(recorder.movieFileName(), name) << "nothing is appended to a refused name";
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RecorderTest, AFailedSave_saysWhyAndKeepsTheBlocksUntilTheNextRecording) {
    // A directory already holds the name, so the file cannot be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("duel.rec")));
    recordGame({hex("01 00 6B"), hex("01 00 6C")});
    int saved = 0;
    QObject::connect(&recorder, &Recorder::movieSaved, [&] { ++saved; });

    recorder.toggleRecording();

    EXPECT_EQ(saved, 0);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Kinorell"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("duel.rec")))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 2);

    recorder.toggleRecording();
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 0) << "the next recording starts afresh";
}

TEST_F(RecorderTest, SavingTwiceUnderOneName_leavesTheSecondMovie) {
    recordGame({hex("01 00 AA")});
    recorder.toggleRecording();
    recordGame({hex("01 00 BB"), hex("01 00 CC")});
    recorder.toggleRecording();
    const Movie movie = readBack(QStringLiteral("duel.rec"));
    ASSERT_EQ(movie.packetCount(), 2);
    EXPECT_EQ(dataOf(movie, 1), hex("01 00 BB"));
}

TEST_F(RecorderTest, SavesRunOnAWorkerOneAfterTheOther_theLastStopWinningTheName) {
    ManualRunner worker;
    recorder.setBackgroundRunner(worker.runner());
    QStringList saved;
    QObject::connect(&recorder, &Recorder::movieSaved, [&](const QString& p) { saved << p; });
    recordGame({hex("01 00 AA")});
    recorder.toggleRecording();
    EXPECT_TRUE(files().isEmpty()) << "nothing is written on the event loop";
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 0);
    recordGame({hex("01 00 BB"), hex("01 00 CC")});
    recorder.toggleRecording();
    ASSERT_EQ(worker.pending.size(), 1U) << "the second save waits for the first";

    worker.runAll();

    EXPECT_EQ(saved.size(), 2);
    const Movie movie = readBack(QStringLiteral("duel.rec"));
    ASSERT_EQ(movie.packetCount(), 2);
    EXPECT_EQ(dataOf(movie, 1), hex("01 00 BB"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("duel.rec")});
}

TEST_F(RecorderTest, SavesStillWaitingWhenTheRecorderGoes_areWrittenAllTheSame) {
    ManualRunner worker;
    MovieInMemory ownMovie;
    Modes ownModes;
    {
        Recorder closing(ownModes, settings, ownMovie, prompter, dir.path(), clock.function());
        closing.setBackgroundRunner(worker.runner());
        for (const char* name : {"first", "second"}) {
            closing.setMovieFileName(QString::fromLatin1(name));
            closing.toggleRecording();
            ownModes.enterGame();
            QByteArray block = hex("01 00 AA");
            closing.capture(block);
            closing.toggleRecording();
        }
        ASSERT_EQ(worker.pending.size(), 1U) << "the second save waits for the first";
    }
    // The program ends: what the workers were given still runs; nothing comes back.
    while (!worker.pending.empty()) {
        worker.runJob();
        worker.pending.pop_front();
    }
    EXPECT_EQ(files(), (QStringList{QStringLiteral("first.rec"), QStringLiteral("second.rec")}));
}

/// A recorder that journals its recordings, with its disk work run at once.
class JournaledRecorderTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        ASSERT_TRUE(logDir.isValid());
        RecordingJournalSettings journal;
        journal.log = &log;
        journal.wallClock = [] {
            return QDateTime(QDate(2026, 12, 16), QTime(21, 4, 33));
        };
        recorder.protectWithJournal(std::move(journal));
    }

    [[nodiscard]] QStringList logLines() const {
        return QString::fromLatin1(test::readLogFile(logDir.path()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    const QString journalName = QStringLiteral("Recording 2026-12-16 21-04-33.rec.part");
    QTemporaryDir logDir;
    Log log{logDir.path()};
};

TEST_F(JournaledRecorderTest, TheJournalHoldsTheMovieFromItsFirstPacket_andGoesOnceItIsSaved) {
    recorder.toggleRecording();
    recorder.toggleRecording();
    EXPECT_TRUE(files().isEmpty()) << "a recording that never entered the game leaves nothing";

    settings.ScrambleNames = {"", "Bob"};
    recorder.toggleRecording();
    EXPECT_TRUE(files().isEmpty()) << "the journal waits for the first packet";
    modes.enterGame();
    QByteArray talk = QByteArray("\x07\x00\x6A") + "to Bob";
    recorder.capture(talk);
    EXPECT_EQ(files(), QStringList{journalName});
    QCoreApplication::processEvents(); // the end of this turn of the event loop
    EXPECT_EQ(bytesOf(journalName).size(), 6 + 8 + talk.size()) << "written out";
    clock.advance(40);
    QByteArray second = hex("01 00 6B");
    recorder.capture(second);
    recorder.flushJournal();
    EXPECT_EQ(toHex(bytesOf(journalName)), toHex(serializeMovie(inMemory.MoviePackets)))
        << "exactly the movie's bytes, names blanked";

    recorder.toggleRecording();
    EXPECT_EQ(files(), QStringList{QStringLiteral("duel.rec")});
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(JournaledRecorderTest, AFailedSaveKeepsTheJournal_andTheNextRecordingStartsAnother) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("duel.rec")));
    recordGame({hex("01 00 AA"), hex("01 00 BB")});
    const QByteArray movie = serializeMovie(inMemory.MoviePackets);

    recorder.toggleRecording();

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_TRUE(prompter.messages[0].text.contains(journalName))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(toHex(bytesOf(journalName)), toHex(movie)) << "flushed and counted to the end";
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 2) << "the blocks stay in memory as well";

    recordGame({hex("01 00 CC")});
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"),
                                    journalName}));
    EXPECT_EQ(toHex(bytesOf(journalName)), toHex(movie)) << "the first journal is left alone";

    // Play ends this recording without a save: its journal stays for the next start too.
    modes.startPlayback();
    EXPECT_EQ(toHex(bytesOf(QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"))),
              toHex(serializeMovie(inMemory.MoviePackets)));
}

TEST_F(JournaledRecorderTest, WithoutAJournalTheRecordingGoesOnInMemory_andTheSaveMessageSaysSo) {
    // The folder goes away under the recording, so neither the journal nor the movie can be made.
    recorder.toggleRecording();
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    modes.enterGame();
    for (const char* block : {"01 00 AA", "01 00 BB", "01 00 CC"}) {
        QByteArray bytes = hex(block);
        recorder.capture(bytes);
    }
    recorder.flushJournal();

    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 3);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << "one line says why";
    EXPECT_TRUE(lines[0].contains(QStringLiteral("cannot create")) &&
                lines[0].contains(journalName))
        << lines[0].toStdString();

    recorder.toggleRecording();
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("not protected against a crash")))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 3);
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(JournaledRecorderTest, AJournalRemovedUnderTheRecording_isNoticedAtTheNextFlush) {
    if (testing::runningUnderWine()) {
        GTEST_SKIP() << "Wine keeps a removed file's name until its last handle is closed";
    }
    recordGame({hex("01 00 AA")});
    ASSERT_TRUE(QFile::remove(QDir(dir.path()).filePath(journalName)));
    recorder.flushJournal();
    QByteArray more = hex("01 00 BB");
    recorder.capture(more);

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("was removed"))) << lines[0].toStdString();
    recorder.toggleRecording();
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("was removed")))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(readBack(QStringLiteral("duel.rec")).packetCount(), 2);
}

TEST_F(JournaledRecorderTest, TheJournalBecomesTheMovie_byteForByteWhatASaveFromMemoryWrites) {
    ASSERT_TRUE(writeMovieFile(QDir(dir.path()).filePath(QStringLiteral("duel.rec")),
                               test::movieOf({{0, hex("01 00 99")}})));
    const QByteArray old = bytesOf(QStringLiteral("duel.rec"));
    ManualRunner worker;
    recorder.setBackgroundRunner(worker.runner());
    recorder.toggleRecording();
    modes.enterGame();
    for (int i = 0; i < 40; ++i) {
        QByteArray block = hex("05 00 6B") + QByteArray(4, static_cast<char>(i));
        recorder.capture(block);
        clock.advance(25);
        if (i % 10 == 9) {
            recorder.flushJournal();
            worker.runAll();
        }
    }
    const Movie recorded = inMemory.MoviePackets;
    ASSERT_TRUE(
        writeMovieFile(QDir(dir.path()).filePath(QStringLiteral("from memory.rec")), recorded));

    recorder.toggleRecording();
    EXPECT_EQ(bytesOf(QStringLiteral("duel.rec")), old)
        << "the old movie stays whole until the worker has made the new one";
    worker.runAll();

    // The records, byte for byte; the movie's facts follow them.
    const QByteArray fromMemory = bytesOf(QStringLiteral("from memory.rec"));
    EXPECT_EQ(toHex(bytesOf(QStringLiteral("duel.rec")).left(fromMemory.size())),
              toHex(fromMemory));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("duel.rec"), QStringLiteral("from memory.rec")}))
        << "the journal is the movie: none is left";
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(JournaledRecorderTest, ACancelledNameQuestionKeepsTheJournal_countedToTheEnd) {
    recorder.setMovieFileName(QString());
    recordGame({hex("01 00 AA"), hex("01 00 BB")});
    const QByteArray movie = serializeMovie(inMemory.MoviePackets);
    recorder.toggleRecording();
    prompter.answer(0, QString());

    EXPECT_EQ(files(), QStringList{journalName});
    EXPECT_EQ(toHex(bytesOf(journalName)), toHex(movie));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(JournaledRecorderTest, AWriteThatFailsAtStop_keepsTheJournalWithWhatItHolds) {
    recordGame({hex("01 00 AA"), hex("01 00 BB")});
    recorder.flushJournal();
    QCoreApplication::processEvents();
    const qint64 written = bytesOf(journalName).size();
    QByteArray large(8000, 'x');
    recorder.capture(large); // waits for the end of the turn
    {
        FileSizeLimit limit(written + 100);
        if (!limit.active()) {
            GTEST_SKIP() << "cannot limit the size of files here";
        }
        recorder.toggleRecording();
    }

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("File too large")))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(files(), QStringList{journalName}) << "no movie, no temporary file";
    EXPECT_EQ(readBack(journalName).packetCount(), 2) << "the packets that reached it, counted";
    EXPECT_EQ(inMemory.MoviePackets.packetCount(), 3) << "all of them stay in memory";
}

TEST_F(JournaledRecorderTest, ManyBlocksInOneTurn_areWrittenOutBeforeItEnds) {
    recorder.toggleRecording();
    modes.enterGame();
    int captured = 0;
    while (captured < 1000 && (files().isEmpty() || bytesOf(journalName).size() == 6)) {
        QByteArray block(1000, 'p');
        recorder.capture(block);
        ++captured;
    }
    EXPECT_LT(captured, 100) << "a turn's packets are not all held back";
}

/// The facts at the end of the movie at `path`, whose records end at `recordsEnd`.
MovieTrailer trailerOf(const QString& path, qint64 recordsEnd) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return readMovieTrailer(file, file.size(), recordsEnd);
}

TEST_F(JournaledRecorderTest, Stop_leavesTheMoviesFactsAfterItsLastRecord_blankedAsTheMovieIs) {
    settings.ScrambleNames = {"", "Bob"};
    MovieFacts game = test::gameFacts();
    game.character = "Bob";
    recorder.enteringGame(game);
    EXPECT_FALSE(recorder.addMarker()) << "not recording";

    recorder.toggleRecording();
    modes.enterGame();
    EXPECT_TRUE(recorder.addMarker()) << "before the first packet: at the start";
    QByteArray block = QByteArray("\x05\x00\x6A") + "Bob!";
    recorder.capture(block);
    clock.advance(1500);
    EXPECT_TRUE(recorder.addMarker());
    QByteArray last = hex("01 00 6B");
    recorder.capture(last);
    // A game entered later (a second character) does not change this movie's facts.
    game.character = "Alice";
    recorder.enteringGame(game);
    recorder.toggleRecording();

    const QString path = QDir(dir.path()).filePath(QStringLiteral("duel.rec"));
    const Movie movie = readBack(QStringLiteral("duel.rec"));
    ASSERT_EQ(movie.packetCount(), 2) << "a reader that stops at the count sees only the packets";
    EXPECT_EQ(dataOf(movie, 1), QByteArray("\x05\x00\x6A") + QByteArray(3, '\0') + "!");
    const qint64 recordsEnd = movie_records::kHeaderSize + movie.records().size();
    const MovieTrailer trailer = trailerOf(path, recordsEnd);
    ASSERT_TRUE(trailer.facts) << trailer.note.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), recordsEnd + trailer.size);

    MovieFacts expected = game;
    expected.character = QByteArray(3, '\0');
    expected.startedAtUtcMs = QDateTime(QDate(2026, 12, 16), QTime(21, 4, 33)).toMSecsSinceEpoch();
    expected.duration = 1500;
    expected.packetCount = 2;
    expected.markers = {{0, "Mark 1"}, {1500, "Mark 2"}};
    expected.writtenBy = QByteArray(kVersionText);
    EXPECT_EQ(*trailer.facts, expected);
}

TEST_F(RecorderTest, AMovieSavedFromMemory_carriesItsFactsToo_andTheNextRecordingStartsAfresh) {
    recorder.toggleRecording();
    EXPECT_TRUE(recorder.addMarker());
    recorder.toggleRecording(); // nothing captured: nothing saved
    recordGame({hex("01 00 6B")});
    recorder.toggleRecording();

    const Movie movie = readBack(QStringLiteral("duel.rec"));
    const MovieTrailer trailer = trailerOf(QDir(dir.path()).filePath(QStringLiteral("duel.rec")),
                                           movie_records::kHeaderSize + movie.records().size());
    ASSERT_TRUE(trailer.facts) << trailer.note.toStdString();
    EXPECT_EQ(trailer.facts->packetCount, 1);
    EXPECT_TRUE(trailer.facts->markers.empty()) << "a marker belongs to its own recording";
    EXPECT_EQ(trailer.facts->clientBuild, 0) << "no game was entered through the relay";
    EXPECT_TRUE(trailer.facts->startedAtUtcMs.has_value());
}

} // namespace
} // namespace kinorell
