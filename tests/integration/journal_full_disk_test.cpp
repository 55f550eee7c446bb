// A recording on a disk that fills up: first under the journal, then under the final save. The
// movie folder is a tiny tmpfs, so the system itself refuses the writes ("No space left on
// device"); where no tmpfs can be mounted (not root, or no right to mount) the tests are skipped.

#include "core/log.h"
#include "core/modes.h"
#include "movie/movie_file.h"
#include "recorder/movie_journal.h"
#include "recorder/recording_control.h"
#include "support/core/fake_clock.h"
#include "support/core/fake_prompter.h"
#include "support/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::FakeClock;
using test::FakePrompter;

constexpr int kBlocks = 30;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mountPoint.isValid() && logDir.isValid());
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0,
                    "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
        RecordingJournalSettings journal;
        journal.log = &log;
        journal.runner = [](std::function<void()> job, std::function<void()> done) {
            job();
            done();
        };
        recorder.setMovieFileName(QStringLiteral("raid"));
        recorder.protectWithJournal(std::move(journal));
    }

    void TearDown() override {
        if (mounted) {
            ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
        }
    }

    /// Fills the disk but for about `leftBytes`.
    void fillAllBut(qint64 leftBytes) {
        QFile filler(mountPoint.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - leftBytes)));
    }

    void removeFiller() {
        ASSERT_TRUE(QFile::remove(mountPoint.filePath(QStringLiteral("filler"))));
    }

    /// Records kBlocks blocks of 1000 bytes.
    void recordGame() {
        recorder.toggleRecording();
        modes.enterGame();
        for (int i = 0; i < kBlocks; ++i) {
            QByteArray block(1000, char('a' + i % 26));
            recorder.capture(block);
            clock.advance(20);
            if (i % 10 == 9) {
                recorder.flushJournal();
            }
        }
    }

    [[nodiscard]] QStringList files(const QString& pattern) const {
        return QDir(mountPoint.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    [[nodiscard]] QStringList logLines() const {
        return QString::fromLocal8Bit(test::readLogFile(logDir.path()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir mountPoint;
    QTemporaryDir logDir;
    bool mounted = false;
    Log log{logDir.path()};
    Modes modes;
    Settings settings;
    MovieInMemory inMemory;
    FakeClock clock;
    FakePrompter prompter;
    Recorder recorder{modes, settings, inMemory, prompter, mountPoint.path(), clock.function()};
};

TEST_F(FullDisk, UnderTheJournal_theRecordingGoesOnInMemory_andTheSaveSaysItWasUnprotected) {
    fillAllBut(12 * 1024);
    recordGame();

    EXPECT_EQ(inMemory.MoviePackets.packetCount(), kBlocks) << "recording went on";
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("No space left on device")))
        << lines[0].toStdString();

    removeFiller(); // room for the movie again
    recorder.toggleRecording();

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Warning);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("not protected")))
        << prompter.messages[0].text.toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(files(QStringLiteral("*.part")).isEmpty()) << "the saved movie's journal goes";
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(mountPoint.filePath(QStringLiteral("raid.rec")), movie, &error))
        << error.toStdString();
    EXPECT_EQ(movie.packetCount(), kBlocks);
}

TEST_F(FullDisk, UnderTheSave_theJournalKeepsTheWholeRecording_forTheNextStart) {
    fillAllBut(40 * 1024); // the journal fits; the movie beside it does not
    recordGame();
    EXPECT_TRUE(logLines().isEmpty()) << "the journal took every packet";
    const Movie recorded = inMemory.MoviePackets;

    recorder.toggleRecording();

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    const QStringList journals = files(QStringLiteral("*.rec.part"));
    ASSERT_EQ(journals.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.contains(journals[0]))
        << prompter.messages[0].text.toStdString();
    EXPECT_TRUE(files(QStringLiteral("*.rec")).isEmpty());

    // The next start, on the same full disk: the journal becomes the movie where it lies.
    const JournalRecovery recovery = recoverJournals(mountPoint.path());
    ASSERT_EQ(recovery.movies.size(), 1) << recovery.logLines.join(u'\n').toStdString();
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(mountPoint.filePath(recovery.movies[0]), movie, &error))
        << error.toStdString();
    ASSERT_EQ(movie.packetCount(), kBlocks);
    for (int i = 1; i <= kBlocks; ++i) {
        EXPECT_EQ(movie.packet(i).strData.toByteArray(), recorded.packet(i).strData.toByteArray())
            << i;
        EXPECT_EQ(movie.packet(i).lngTime, recorded.packet(i).lngTime) << i;
    }
}

} // namespace
} // namespace kinorell
