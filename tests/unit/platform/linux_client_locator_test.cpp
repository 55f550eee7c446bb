// Which process the Linux locator takes for the client, over a made-up /proc.
#include "platform/linux/linux_client_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell::platform {
namespace {

struct Process {
    const char* id;
    QByteArray comm;
    /// The whole /proc/PID/stat line.
    QByteArray stat;
};

/// A stat line with `name`, `state` and `startTime` in fields 2, 3 and 22.
QByteArray statLine(const char* id, const QByteArray& name, char state,
                    unsigned long long startTime) {
    QByteArray line = QByteArray(id) + " (" + name + ") " + state;
    for (int field = 4; field <= 21; ++field) {
        line += " 0";
    }
    return line + ' ' + QByteArray::number(startTime) + " 0 0 0\n";
}

struct LocatorCase {
    const char* name;
    std::vector<Process> processes;
    std::optional<std::uint32_t> expected;
};

class NewestClientTest : public ::testing::TestWithParam<LocatorCase> {};

TEST_P(NewestClientTest, PicksTheMostRecentlyStartedClient) {
    QTemporaryDir proc;
    for (const Process& process : GetParam().processes) {
        QDir(proc.path()).mkdir(QString::fromLatin1(process.id));
        const QString dir = QDir(proc.path()).filePath(QString::fromLatin1(process.id));
        QFile comm(dir + QStringLiteral("/comm"));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        comm.write(process.comm + '\n');
        QFile stat(dir + QStringLiteral("/stat"));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
        stat.write(process.stat);
    }
    EXPECT_EQ(findNewestClientProcess(proc.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewestClientTest,
    ::testing::Values(LocatorCase{"NoProcesses", {}, std::nullopt},
                      LocatorCase{"OtherProgramsOnly",
                                  {{"10", "bash", statLine("10", "bash", 'S', 5)},
                                   {"11", "tibia", statLine("11", "tibia", 'S', 6)}},
                                  std::nullopt},
                      LocatorCase{"WineClientNameAnyCase",
                                  {{"20", "TIBIA.EXE", statLine("20", "TIBIA.EXE", 'S', 7)}},
                                  20},
                      LocatorCase{
                          "NewestByStartTimeNotById",
                          {{"300", "tibiaclient", statLine("300", "tibiaclient", 'S', 100)},
                           {"40", "Tibia.exe", statLine("40", "Tibia.exe", 'R', 900)},
                           {"500", "TibiaClient", statLine("500", "TibiaClient", 'S', 400)}},
                          40},
                      LocatorCase{"ZombieIsPassedOver",
                                  {{"30", "tibiaclient", statLine("30", "tibiaclient", 'S', 1)},
                                   {"31", "tibiaclient", statLine("31", "tibiaclient", 'Z', 2)}},
                                  30},
                      // The name in the stat line may hold blanks and parentheses: fields count
                      // from the last ')'.
                      LocatorCase{"OddNameInStat",
                                  {{"60", "Tibia.exe", statLine("60", "a) b (c", 'S', 50)},
                                   {"61", "Tibia.exe", statLine("61", "x", 'S', 49)}},
                                  60},
                      LocatorCase{"UnreadableStatIsSkipped",
                                  {{"70", "tibiaclient", "70 (tibiaclient) S 1 2"},
                                   {"71", "tibiaclient", statLine("71", "tibiaclient", 'S', 3)}},
                                  71},
                      LocatorCase{"NonNumericEntriesIgnored",
                                  {{"self", "tibiaclient", statLine("1", "tibiaclient", 'S', 3)}},
                                  std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace kinorell::platform
