// The small files of the data folder and the settings, whatever another program put under their
// names: only a regular file of one name is read or written, no link is followed, nothing waits.

#include "platform/file_lock.h"
#include "platform/plain_file.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell::platform {
namespace {

using Kind = FileOutcome::Kind;

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

/// What a test finds under the name, made in `folder`; `elsewhere` is a file outside the name's
/// reach that a link may point at.
struct Shape {
    const char* name;
    std::function<void(const QString& path, const QString& elsewhere)> make;
    Kind read;    ///< what readPlainFile says
    Kind written; ///< what appendToPlainFile and replacePlainFile say
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

const std::vector<Shape> kShapes = {
    {"Missing", [](const QString&, const QString&) {}, Kind::Missing, Kind::Done},
    {"RegularFile", [](const QString& path, const QString&) { writeFile(path, "old\n"); },
     Kind::Done, Kind::Done},
    {"SymbolicLinkToAFile",
     [](const QString& path, const QString& elsewhere) { QFile::link(elsewhere, path); },
     Kind::Refused, Kind::Refused},
    {"DanglingSymbolicLink",
     [](const QString& path, const QString& elsewhere) {
         QFile::link(elsewhere + QStringLiteral(".gone"), path);
     },
     Kind::Refused, Kind::Refused},
    {"HardLink",
     [](const QString& path, const QString& elsewhere) {
         ASSERT_EQ(
             ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()),
             0);
     },
     Kind::Refused, Kind::Refused},
    {"Fifo",
     [](const QString& path, const QString&) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     },
     Kind::Refused, Kind::Refused},
    {"Folder", [](const QString& path, const QString&) { QDir().mkpath(path); }, Kind::Refused,
     Kind::Refused},
};

class PlainFile : public ::testing::TestWithParam<Shape> {
protected:
    PlainFile() {
        writeFile(elsewhere, "someone else's\n");
        GetParam().make(path, elsewhere);
    }

    /// The file elsewhere is never touched, whatever points at it.
    void TearDown() override { EXPECT_EQ(contentsOf(elsewhere), "someone else's\n"); }

    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("Kinorell.log"));
    QTemporaryDir other;
    QString elsewhere = other.filePath(QStringLiteral("movie.rec"));
};

TEST_P(PlainFile, IsReadOnlyWhenItIsARegularFileOfOneName) {
    QByteArray contents("unchanged");
    const FileOutcome outcome = readPlainFile(path, 1024, &contents);
    EXPECT_EQ(outcome.kind, GetParam().read) << outcome.error.toStdString();
    EXPECT_EQ(contents, GetParam().read == Kind::Done ? QByteArray("old\n") : "unchanged");
}

TEST_P(PlainFile, IsAppendedToOnlyWhenItIsARegularFileOfOneName) {
    const FileOutcome outcome = appendToPlainFile(path, "line\r\n");
    EXPECT_EQ(outcome.kind, GetParam().written) << outcome.error.toStdString();
    if (outcome.done()) {
        EXPECT_TRUE(contentsOf(path).endsWith("line\r\n"));
    }
}

TEST_P(PlainFile, IsReplacedOnlyWhenItIsARegularFileOfOneName) {
    const FileOutcome outcome = replacePlainFile(path, "new\n");
    EXPECT_EQ(outcome.kind, GetParam().written) << outcome.error.toStdString();
    if (outcome.done()) {
        EXPECT_EQ(contentsOf(path), "new\n");
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList(QStringLiteral("Kinorell.log")))
        << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PlainFile, ::testing::ValuesIn(kShapes),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PlainFileFifo, AFifoWithAReaderIsNeitherWaitedOnNorWrittenTo) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kinorell.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    EXPECT_TRUE(appendToPlainFile(path, "line\r\n").refused());
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the reader";
    ::close(reader);
}

TEST(PlainFileSize, AFileLargerThanAskedForIsNotRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kinorell.ini"));
    writeFile(path, QByteArray(2000, 'x'));
    QByteArray contents;
    EXPECT_EQ(readPlainFile(path, 1999, &contents).kind, Kind::Failed);
    EXPECT_TRUE(readPlainFile(path, 2000, &contents).done());
    EXPECT_EQ(contents.size(), 2000);
}

TEST(PlainFileReplace, KeepsThePermissionsOfTheFileItReplaces) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kinorell.ini"));
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(replacePlainFile(path, "new").done());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST(FileLockTest, IsHeldUntilItsOwnerLetsGo) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kinorell.lock"));
    std::unique_ptr<FileLock> first;
    QString error;
    ASSERT_EQ(FileLock::acquire(path, &first, &error), FileLock::Result::Locked)
        << error.toStdString();

    std::unique_ptr<FileLock> second;
    EXPECT_EQ(FileLock::acquire(path, &second, &error), FileLock::Result::HeldElsewhere);
    EXPECT_EQ(second, nullptr);

    first.reset();
    EXPECT_EQ(FileLock::acquire(path, &second, &error), FileLock::Result::Locked);
}

TEST(FileLockTest, IsNeverTakenThroughALink) {
    QTemporaryDir folder;
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("somewhere"));
    const QString path = folder.filePath(QStringLiteral("Kinorell.lock"));
    ASSERT_TRUE(QFile::link(target, path));
    std::unique_ptr<FileLock> lock;
    QString error;
    EXPECT_EQ(FileLock::acquire(path, &lock, &error), FileLock::Result::Failed);
    EXPECT_FALSE(QFile::exists(target)) << "the link's target was not made";
}

} // namespace
} // namespace kinorell::platform
