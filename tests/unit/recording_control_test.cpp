// Record / Stop Recording: what is captured, when, and where and how it is saved.

#include "movie/movie_file.h"
#include "recorder/recording_control.h"
#include "support/fake_links.h"
#include "support/fake_prompter.h"
#include "support/hex.h"
#include "support/movies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::dataOf;
using test::FakeClock;
using test::FakePrompter;
using test::hex;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    /// Record, enter the game (the relay switches capture on), and capture `blocks`.
    void recordGame(const std::vector<QByteArray>& blocks) {
        recorder.toggleRecording();
        state.Capturing = true;
        for (QByteArray block : blocks) {
            recorder.capture(block);
            clock.advance(10);
        }
    }

    [[nodiscard]] QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    [[nodiscard]] Movie readBack(const QString& name) const {
        Movie movie;
        QString error;
        EXPECT_TRUE(readMovieFile(QDir(dir.path()).filePath(name), movie, &error))
            << error.toStdString();
        return movie;
    }

    QTemporaryDir dir;
    State state;
    FakeClock clock;
    FakePrompter prompter;
    QString fileName = QStringLiteral("duel");
    Recorder recorder{state, prompter, dir.path(), fileName, clock.function()};
};

TEST_F(RecorderTest, Record_armsCaptureEndsPlayModeAndStartsAnEmptyMovie) {
    state.PlaybackMode = true;
    state.NextPacketWait = 40;
    state.MoviePackets.append(5, hex("01 00 AA"));
    int playbackOff = 0;
    QObject::connect(&recorder, &Recorder::playbackModeSwitchedOff, [&] { ++playbackOff; });

    recorder.toggleRecording();

    EXPECT_TRUE(state.Recording);
    EXPECT_FALSE(state.Capturing) << "capture waits for the game-world login";
    EXPECT_FALSE(state.PlaybackMode);
    EXPECT_EQ(playbackOff, 1);
    EXPECT_EQ(state.MoviePackets.packetCount(), 0);
    EXPECT_EQ(state.NextPacketWait, 0);
}

TEST_F(RecorderTest, Capture_timesEachBlockFromTheFirst_afterBlankingTheListedNames) {
    state.ScrambleNames = {"", "Bob"};
    recorder.toggleRecording();
    state.Capturing = true;
    clock.now = 100000;
    QByteArray first = QByteArray("\x07\x00\x6A") + "to Bob";
    recorder.capture(first);
    clock.advance(750);
    QByteArray second = hex("01 00 6B");
    recorder.capture(second);

    EXPECT_EQ(state.StartTick, 100000U);
    ASSERT_EQ(state.MoviePackets.packetCount(), 2);
    EXPECT_EQ(state.MoviePackets.lngTime(1), 0);
    EXPECT_EQ(state.MoviePackets.lngTime(2), 750);
    const QByteArray blanked = QByteArray("\x07\x00\x6A") + "to " + QByteArray(3, '\0');
    EXPECT_EQ(dataOf(state.MoviePackets, 1), blanked);
    EXPECT_EQ(first, blanked) << "the block that goes on to the client is blanked too";
}

TEST_F(RecorderTest, Capture_storesNothingWhileCaptureIsOff) {
    recorder.toggleRecording();
    QByteArray block = hex("01 00 6B");
    recorder.capture(block);
    EXPECT_EQ(state.MoviePackets.packetCount(), 0);
}

TEST_F(RecorderTest, StopWithNothingCaptured_writesNothingAndAsksNothing) {
    fileName.clear();
    recorder.toggleRecording();
    recorder.toggleRecording();
    EXPECT_FALSE(state.Recording);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(RecorderTest, Stop_savesTheCapturedBlocksAsTheyWereCapturedAndEmptiesTheMovie) {
    recordGame({hex("03 00 0A 01 02"), hex("01 00 6B"), hex("02 00 6C 00")});
    QString savedPath;
    QObject::connect(&recorder, &Recorder::movieSaved, [&](const QString& p) { savedPath = p; });

    recorder.toggleRecording();

    EXPECT_FALSE(state.Recording);
    EXPECT_FALSE(state.Capturing);
    EXPECT_EQ(state.MoviePackets.packetCount(), 0);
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
    for (const Case& c : {Case{"duel", "duel.rec"}, Case{"duel.REC", "duel.REC"},
                          Case{"duel.Rec", "duel.Rec"}, Case{"abc", "abc.rec"},
                          Case{"movie.rec.txt", "movie.rec.txt.rec"}, Case{"rec", "rec.rec"}}) {
        fileName = QString::fromLatin1(c.typed);
        recordGame({hex("01 00 6B")});
        recorder.toggleRecording();
        EXPECT_EQ(fileName, QString::fromLatin1(c.saved)) << "the box shows the completed name";
        EXPECT_TRUE(files().contains(QString::fromLatin1(c.saved))) << c.typed;
    }
}

TEST_F(RecorderTest, WithoutAName_theNameIsAskedFor_andTheAnswerGoesIntoTheBox) {
    fileName.clear();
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
    EXPECT_EQ(fileName, QStringLiteral("hunt.rec"));
    EXPECT_EQ(boxChanges, (QStringList{QStringLiteral("hunt"), QStringLiteral("hunt.rec")}));
    EXPECT_EQ(files(), QStringList{QStringLiteral("hunt.rec")});
}

TEST_F(RecorderTest, ACancelledNameQuestion_savesNothingAndSaysNothing) {
    fileName.clear();
    recordGame({hex("01 00 6B")});
    recorder.toggleRecording();
    prompter.answer(0, QString());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(RecorderTest, RecordWhileTheNameIsAskedFor_losesNeitherMovie) {
    fileName.clear();
    recordGame({hex("01 00 AA"), hex("01 00 BB")});
    recorder.toggleRecording(); // asks for a name
    recordGame({hex("01 00 CC")});

    prompter.answer(0, QStringLiteral("first"));

    const Movie first = readBack(QStringLiteral("first.rec"));
    ASSERT_EQ(first.packetCount(), 2);
    EXPECT_EQ(dataOf(first, 2), hex("01 00 BB"));
    ASSERT_EQ(state.MoviePackets.packetCount(), 1) << "the new recording goes on untouched";
    EXPECT_EQ(dataOf(state.MoviePackets, 1), hex("01 00 CC"));
    EXPECT_TRUE(state.Recording);
}

TEST_F(RecorderTest, ANameThatIsNotAPlainFileName_isRefusedWithAMessage_andTheBlocksAreKept) {
    for (const QString& name :
         {QStringLiteral("../duel"), QStringLiteral("sub/duel"), QStringLiteral("sub\\duel"),
          QStringLiteral(".."), QStringLiteral("a..rec"),
          QStringLiteral("du") + QChar(u'\0') + QStringLiteral("el"),
          QStringLiteral("/tmp/duel")}) {
        prompter.messages.clear();
        fileName = name;
        recordGame({hex("01 00 6B")});
        recorder.toggleRecording();

        ASSERT_EQ(prompter.messages.size(), 1U) << name.toStdString();
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Kinorell"));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
        EXPECT_EQ(state.MoviePackets.packetCount(), 1) << "the captured blocks stay in memory";
        EXPECT_EQ(fileName, name) << "nothing is appended to a refused name";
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
    EXPECT_EQ(state.MoviePackets.packetCount(), 2);

    recorder.toggleRecording();
    EXPECT_EQ(state.MoviePackets.packetCount(), 0) << "the next recording starts afresh";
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

} // namespace
} // namespace kinorell
