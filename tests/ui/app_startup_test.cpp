// The kinorell program itself: every start begins a fresh log in the program's own folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Program, EveryStartReplacesTheLogWithItsFirstLine) {
    // The program's folder is its data folder: run a copy in a folder of the test's own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("kinorell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KINORELL_PROGRAM), program));
    const QString log = folder.filePath(QStringLiteral("Kinorell.log"));
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a line of an earlier run\r\n");
    }

    for (int start = 1; start <= 2; ++start) {
        QProcess kinorell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kinorell.setProcessEnvironment(environment);
        kinorell.start(program, {});
        ASSERT_TRUE(kinorell.waitForStarted(10000)) << start;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return readAll(log) == QByteArray("Kinorell loaded.\r\n"); }, 10000))
            << "start " << start << ": " << readAll(log).toStdString();
        // The window is up and running: nothing more is written until something happens.
        QTest::qWait(300);
        EXPECT_EQ(kinorell.state(), QProcess::Running) << start;
        EXPECT_EQ(readAll(log), QByteArray("Kinorell loaded.\r\n")) << start;
        kinorell.kill();
        kinorell.waitForFinished(10000);
    }
}

} // namespace
} // namespace kinorell::test
