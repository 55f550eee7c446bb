// The Windows side of the platform layer where it differs from Linux's: who holds a port, whether
// a folder takes new files, and which names reach a device instead of a file. Built for Windows
// only; runs under Wine.
#include "platform/folder_access.h"
#include "platform/port_holder.h"
#include "platform/regular_file.h"
#include "support/wine.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell::platform {
namespace {

TEST(WindowsPortHolder, NamesTheProgramAndProcessListeningAndNothingForAFreePort) {
    if (testing::runningUnderWine()) {
        GTEST_SKIP() << "Wine 8 lists listening sockets without their process (owner 0)";
    }
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto port = server.serverPort();

    const std::optional<QString> holder = tcpPortHolder(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(holder.has_value());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(*holder, QStringLiteral("%1, process %2").arg(program).arg(GetCurrentProcessId()));

    server.close();
    EXPECT_FALSE(tcpPortHolder(QStringLiteral("127.0.0.1"), port).has_value());
}

TEST(WindowsFolderAccess, ANewFileCanBeMadeOnlyInAFolderThatExists) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile file(temp.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_TRUE(canCreateFilesIn(temp.path()));
    EXPECT_FALSE(canCreateFilesIn(file.fileName()));
    EXPECT_FALSE(canCreateFilesIn(temp.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(QDir(temp.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a-file")})
        << "the probe leaves nothing behind";
}

TEST(WindowsRegularFile, DevicesAndFoldersAreRefusedAndFilesOpened) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString movie = temp.filePath(QStringLiteral("game.rec"));
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    QFile opened;
    QString error;
    ASSERT_TRUE(openRegularFile(opened, movie, &error)) << error.toStdString();
    EXPECT_EQ(opened.readAll(), QByteArray("bytes"));

    for (const QString& path : {QStringLiteral("NUL"), QStringLiteral("CON"), temp.path()}) {
        QFile refused;
        error.clear();
        EXPECT_FALSE(openRegularFile(refused, path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        EXPECT_FALSE(refused.isOpen()) << path.toStdString();
    }
}

} // namespace
} // namespace kinorell::platform
