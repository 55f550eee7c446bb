// The kinorell program itself: its command line, and the data folder and fresh log of every start.
#include "support/log_file.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

QByteArray startLines(const QString& folder) {
    return "Kinorell loaded.\r\nMovies in: " + QFile::encodeName(QDir::toNativeSeparators(folder)) +
           "\r\n";
}

/// What the program printed, its lines ended by LF (Windows' programs end them by CR LF).
QByteArray printed(QByteArray text) {
    return text.replace("\r\n", "\n");
}

// Starts `program` offscreen, waits until its log in `folder` reads `expected`, checks that it
// keeps running with nothing more logged, then ends it.
void startAndExpectLog(const QString& program, const QStringList& arguments, const QString& folder,
                       const QByteArray& expected) {
    QProcess kinorell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kinorell.setProcessEnvironment(environment);
    kinorell.start(program, arguments);
    ASSERT_TRUE(kinorell.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readLogFile(folder) == expected; }, 10000))
        << readLogFile(folder).toStdString();
    // The window is up and running: nothing more is written until something happens.
    QTest::qWait(300);
    EXPECT_EQ(kinorell.state(), QProcess::Running);
    EXPECT_EQ(readLogFile(folder), expected);
    kinorell.kill();
    kinorell.waitForFinished(10000);
}

TEST(Program, EveryStartReplacesTheLogInTheProgramsFolderWhenItCanBeWritten) {
    // A copy of the program in a folder of the test's own, which it may write.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("kinorell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KINORELL_PROGRAM), program));
    {
        QFile old(folder.filePath(QStringLiteral("Kinorell.log")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a line of an earlier run\r\n");
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        startAndExpectLog(program, {}, folder.path(), startLines(folder.path()));
    }
}

TEST(Program, FolderOptionChoosesAnotherFolderForTheWholeRun) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString program = temp.filePath(QStringLiteral("kinorell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KINORELL_PROGRAM), program));
    const QString chosen = temp.filePath(QStringLiteral("my movies"));
    startAndExpectLog(program, {QStringLiteral("--folder"), chosen}, chosen, startLines(chosen));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("Kinorell.log"))))
        << "one folder per run: nothing beside the program";
}

TEST(Program, ASecondRunInTheSameFolderSaysSoAndTouchesNothing) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString chosen = temp.filePath(QStringLiteral("movies"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(KINORELL_PROGRAM), {QStringLiteral("--folder"), chosen});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readLogFile(chosen) == startLines(chosen); }, 10000))
        << readLogFile(chosen).toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KINORELL_PROGRAM), {QStringLiteral("--folder"), chosen});
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += second.readAllStandardError();
            return said.contains("--folder") || second.state() == QProcess::NotRunning;
        },
        10000));
    EXPECT_TRUE(said.contains("Another Kinorell is running with its movies and log in \"" +
                              QFile::encodeName(chosen) + "\""))
        << said.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running) << "its box waits for the user";
    QTest::qWait(300);
    EXPECT_EQ(readLogFile(chosen), startLines(chosen)) << "the first run's log is left alone";

    for (QProcess* run : {&second, &first}) {
        run->kill();
        run->waitForFinished(10000);
    }
}

TEST(Program, ASettingsFileThatIsAFifoHoldsNothingUp) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString settings = temp.filePath(QStringLiteral("config/Kinorell/Kinorell.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const QString chosen = temp.filePath(QStringLiteral("movies"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
    QProcess kinorell;
    kinorell.setProcessEnvironment(environment);
    kinorell.start(QStringLiteral(KINORELL_PROGRAM), {QStringLiteral("--folder"), chosen});

    // The engine has started (it logs why the settings are not read), so the window is up.
    const QByteArray expected =
        startLines(chosen) + "The settings in " + QFile::encodeName(settings) +
        " cannot be read (it is not a regular file); the defaults are used.\r\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return readLogFile(chosen) == expected; }, 10000))
        << readLogFile(chosen).toStdString();
    EXPECT_EQ(kinorell.state(), QProcess::Running);
    kinorell.kill();
    kinorell.waitForFinished(10000);
}

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QByteArray out; // what standard output holds (or starts with)
    QByteArray err; // what standard error holds
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ProgramCommandLine, AnswersWithoutADisplayAndEnds) {
    const CommandLineCase& c = GetParam();
    QProcess kinorell;
    // No platform at all: help, version and errors must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    kinorell.setProcessEnvironment(environment);
    kinorell.start(QStringLiteral(KINORELL_PROGRAM), c.arguments);
    ASSERT_TRUE(kinorell.waitForFinished(10000));
    EXPECT_EQ(kinorell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kinorell.exitCode(), c.exitCode);
    const QByteArray out = printed(kinorell.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    EXPECT_EQ(printed(kinorell.readAllStandardError()), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCommandLine,
    ::testing::Values(
        CommandLineCase{"Version", {QStringLiteral("--version")}, 0, "Kinorell 0.9.0\n", ""},
        CommandLineCase{"Help", {QStringLiteral("-h")}, 0, "Usage: kinorell [options]\n", ""},
        CommandLineCase{"UnknownOption",
                        {QStringLiteral("--record")},
                        2,
                        "",
                        "kinorell: Unknown option 'record'. Try 'kinorell --help'.\n"},
        CommandLineCase{"FolderWithoutValue",
                        {QStringLiteral("--folder")},
                        2,
                        "",
                        "kinorell: Missing value after '--folder'. Try 'kinorell --help'.\n"},
        CommandLineCase{"StrayArgument",
                        {QStringLiteral("movie.rec")},
                        2,
                        "",
                        "kinorell: Unexpected argument 'movie.rec'. Try 'kinorell --help'.\n"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
} // namespace kinorell::test
