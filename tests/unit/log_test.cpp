#include "core/log.h"
#include "support/hex.h"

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
    QByteArray contents() const {
        QFile file(m_log.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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

} // namespace
} // namespace kinorell
