#include "core/log.h"
#include "core/log_file_sink.h"
#include "support/hex.h"
#include "support/log_file.h"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::toHex;

class LogFile : public ::testing::Test {
protected:
    QByteArray contents() const { return test::readLogFile(m_folder.path()); }

    QTemporaryDir m_folder;
    Log m_log{m_folder.path()};
};

TEST_F(LogFile, LivesInItsFolderUnderItsOwnName) {
    EXPECT_EQ(m_log.filePath(), QDir(m_folder.path()).filePath(QStringLiteral("Kinorell.log")));
}

TEST_F(LogFile, AppendsEachLineEndedByCarriageReturnAndLineFeed) {
    m_log.append("Kinorell loaded.");
    m_log.append({"Client state: 7", "Server state: 7"});
    m_log.append("");
    EXPECT_EQ(contents(), QByteArray("Kinorell loaded.\r\n"
                                     "Client state: 7\r\nServer state: 7\r\n"
                                     "\r\n"));
}

TEST_F(LogFile, WritesRelayedBytesUnchanged) {
    const QByteArray block("\x05\x00\x14\x0A\r\n\xFF", 7);
    m_log.append({"Data from server: ", block});
    EXPECT_EQ(toHex(contents()), toHex(QByteArray("Data from server: \r\n") + block + "\r\n"));
}

TEST_F(LogFile, RemoveStartsANewLog) {
    m_log.remove(); // nothing to remove yet: no harm done
    m_log.append("old run");
    m_log.remove();
    EXPECT_FALSE(QFile::exists(m_log.filePath()));
    m_log.append("Kinorell loaded.");
    EXPECT_EQ(contents(), QByteArray("Kinorell loaded.\r\n"));
}

TEST_F(LogFile, IsReadableBetweenAppends) {
    m_log.append("first");
    const QByteArray seen = contents(); // the file is closed: it can be read or copied at any time
    m_log.append("second");
    EXPECT_EQ(seen, QByteArray("first\r\n"));
    EXPECT_EQ(contents(), QByteArray("first\r\nsecond\r\n"));
}

TEST(LogFailures, AFolderThatCannotBeWrittenIsIgnored) {
    // Permissions do not stop every user (root), so the log's place is made unusable instead:
    // a folder that is really a file, and a log file name taken by a folder.
    QTemporaryDir temp;
    const QString notAFolder = QDir(temp.path()).filePath(QStringLiteral("plain-file"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const Log insideAFile(notAFolder);
    insideAFile.append({"a", "b"});
    insideAFile.remove();
    EXPECT_EQ(QFileInfo(notAFolder).size(), 0);

    const QString taken = QDir(temp.path()).filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(QDir(taken).filePath(QStringLiteral("Kinorell.log"))));
    const Log nameTaken(taken);
    nameTaken.append("a");
    nameTaken.remove();
    EXPECT_TRUE(QFileInfo(nameTaken.filePath()).isDir());
}

TEST(LogStart, BeginsAFreshLogAndSaysWhenItCannotWriteOne) {
    QTemporaryDir temp;
    const QString good = QDir(temp.path()).filePath(QStringLiteral("good"));
    ASSERT_TRUE(QDir().mkpath(good));
    {
        QFile old(QDir(good).filePath(QStringLiteral("Kinorell.log")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a line of the last run\r\n");
    }
    const Log fresh(good);
    EXPECT_EQ(fresh.begin({"Kinorell loaded.", "Movies in: here"}), QString());
    EXPECT_EQ(test::readLogFile(good), QByteArray("Kinorell loaded.\r\nMovies in: here\r\n"));

    // Root writes anywhere, so the log's place is made unusable by its shape instead.
    const QString plainFile = QDir(temp.path()).filePath(QStringLiteral("plain-file"));
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString logIsAFolder = QDir(temp.path()).filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(QDir(logIsAFolder).filePath(QStringLiteral("Kinorell.log"))));
    for (const QString& folder : {plainFile, logIsAFolder}) {
        const Log log(folder);
        const QString problem = log.begin({"Kinorell loaded."});
        EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(log.filePath())))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("--folder"))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(QStringLiteral("Unknown error"))) << problem.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(logIsAFolder).filePath(QStringLiteral("Kinorell.log"))).isDir());
}

TEST(LogPlacedThere, ALinkOrAFifoInTheLogsPlaceIsNeitherWrittenThroughNorWaitedOn_andSaidOnce) {
    QTemporaryDir folder;
    QTemporaryDir other;
    const QString elsewhere = other.filePath(QStringLiteral("movie.rec"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    QStringList said;
    const Log log(std::make_unique<LogFileSink>(folder.path(),
                                                [&](const QString& why) { said.append(why); }));
    log.append("first");
    ASSERT_EQ(test::readLogFile(folder.path()), "first\r\n");

    // While Kinorell runs, the log is replaced by a link to a file elsewhere...
    ASSERT_TRUE(QFile::remove(log.filePath()));
    ASSERT_TRUE(QFile::link(elsewhere, log.filePath()));
    log.append("second");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "someone else's");
    EXPECT_EQ(said, QStringList(QStringLiteral("it is a symbolic link")));

    // ... then by a FIFO that something reads.
    ASSERT_TRUE(QFile::remove(log.filePath()));
    const QByteArray fifo = QFile::encodeName(log.filePath());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    log.append("third"); // returns at once
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
    ::close(reader);
    EXPECT_EQ(said.size(), 1) << "said once";

    // Once a plain file can be there again, the log goes on.
    ASSERT_TRUE(QFile::remove(log.filePath()));
    log.append("fourth");
    EXPECT_EQ(test::readLogFile(folder.path()), "fourth\r\n");
}

// A peer on this machine that opens connection after connection must not fill the disk.
class LogBursts : public ::testing::Test {
protected:
    QByteArray contents() const { return test::readLogFile(m_folder.path()); }
    static QByteArray times(const QByteArray& line, int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i) {
            text += line + "\r\n";
        }
        return text;
    }

    QTemporaryDir m_folder;
    std::uint32_t m_now = 0xFFFFFF00u; // the tick count wraps during the tests
    Log m_log{m_folder.path(), [this] {
                  return m_now;
              }};
};

TEST_F(LogBursts, AFloodIsHeldAndCountedInOneLineOnceItsSecondIsOver) {
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i) {
        m_log.append("Connection request, accepting...");
        m_now += i % 10 == 0 ? 1 : 0; // 5000 connections within half a second
    }
    EXPECT_EQ(contents(), times("Connection request, accepting...", Log::kBurstLines));

    m_now += Log::kBurstWindowMs;
    m_log.append("Kinorell Activated.");
    EXPECT_EQ(contents(), times("Connection request, accepting...", Log::kBurstLines) +
                              "Connection request, accepting... (repeated " +
                              QByteArray::number(kFlood - Log::kBurstLines) +
                              " more times)\r\n"
                              "Kinorell Activated.\r\n");
}

TEST_F(LogBursts, LinesAtAnOrdinaryPaceAreWrittenEveryOne) {
    // Many identical lines over a long time, and a few different ones in one moment.
    for (int second = 0; second < 20; ++second) {
        for (int i = 0; i < Log::kBurstLines; ++i) {
            m_log.append("Data recived from client, parsing and forwarding.");
        }
        m_now += Log::kBurstWindowMs;
    }
    m_log.append({"Kinorell Activated.", "Listening for connections from client..."});
    m_log.append({"Kinorell Activated.", "Listening for connections from client..."});
    EXPECT_EQ(contents(),
              times("Data recived from client, parsing and forwarding.", 20 * Log::kBurstLines) +
                  times("Kinorell Activated.\r\nListening for connections from client...", 2));
}

TEST_F(LogBursts, InterleavedFloodsAreEachSummarisedAndTheCountIsWrittenWithoutALaterLine) {
    for (int i = 0; i < 100; ++i) {
        m_log.append("Connection request, accepting...");
        m_log.append({"Client state: 7", "Server state: 7"});
    }
    QByteArray expected;
    for (int i = 0; i < Log::kBurstLines; ++i) {
        expected += "Connection request, accepting...\r\nClient state: 7\r\nServer state: 7\r\n";
    }
    EXPECT_EQ(contents(), expected);

    // Nothing else is logged after the flood: the flush a moment later writes the counts.
    m_log.flushRepeats();
    expected += "Connection request, accepting... (repeated 90 more times)\r\n"
                "Client state: 7 ... (repeated 90 more times)\r\n";
    EXPECT_EQ(contents(), expected);
    m_log.flushRepeats();
    EXPECT_EQ(contents(), expected) << "a count is written once";
}

} // namespace
} // namespace kinorell
