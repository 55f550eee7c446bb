// What Activate found in the client outlives a killed Kinorell: a headless Kinorell (kinorell-sim
// recorder) activates a client process that an IP changer pointed at a server of the player's own
// and is killed with SIGKILL while the client points at it; the next run puts back, at its close,
// exactly the bytes the client held before.

#include "core/state.h"
#include "engine/engine.h"
#include "integration/fake_client_program.h"
#include "support/core/answering_prompter.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using testing::ChildClientLocator;
using testing::FakeClientProgram;

constexpr int kWaitMs = 10000;

class ActivateKill : public ::testing::TestWithParam<int> {
protected:
    ~ActivateKill() override {
        if (killed.state() != QProcess::NotRunning) {
            killed.kill();
            killed.waitForFinished(kWaitMs);
        }
    }

    /// The raw bytes of every entry (host field and port), through a handle of the test's own.
    QList<QByteArray> rawEntries(const FakeClientProgram& client) {
        const ClientBuild& build = kClientBuilds[static_cast<std::size_t>(GetParam())];
        auto process = locator.open(client.processId());
        QList<QByteArray> entries;
        for (int e = 1; e <= build.entryCount; ++e) {
            QByteArray bytes(static_cast<qsizetype>(build.entrySize()), '\0');
            if (!process ||
                process->read(build[e], std::span<char>(bytes.data(), build.entrySize())) == 0) {
                bytes.clear();
            }
            entries.append(bytes);
        }
        return entries;
    }

    QTemporaryDir folder;
    QString settingsFile = folder.filePath(QStringLiteral("config/Kinorell.ini"));
    QString movies = folder.filePath(QStringLiteral("movies"));
    ChildClientLocator locator;
    QProcess killed;
};

TEST_P(ActivateKill, TheNextRunPutsBackExactlyWhatTheKilledRunFound) {
    const int build = GetParam();
    FakeClientProgram client({QStringLiteral("--build"), QString::number(build),
                              QStringLiteral("--server"), QStringLiteral("127.0.0.3:7272")});
    ASSERT_TRUE(client.waitReady());
    locator.add(client);
    const QList<QByteArray> before = rawEntries(client);
    ASSERT_FALSE(before.first().isEmpty());

    killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    killed.start(QStringLiteral(KINORELL_SIM_PROGRAM),
                 {QStringLiteral("recorder"), QStringLiteral("--folder"), movies,
                  QStringLiteral("--settings"), settingsFile, QStringLiteral("--proc"),
                  locator.path()});
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += killed.readAllStandardOutput();
            return output.contains("relay listening on") || killed.state() == QProcess::NotRunning;
        },
        kWaitMs));
    ASSERT_TRUE(output.contains("relay listening on")) << output.toStdString();
    ASSERT_TRUE(client.entries(1).first().startsWith("localhost")) << "the client was redirected";
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(kWaitMs));

    // The next run: Activate finds the client pointing at the dead Kinorell; the close puts back
    // what the killed run found.
    State state;
    EngineConfig config;
    config.movieFolder = movies;
    config.settingsFile = settingsFile;
    config.listenPort = 0;
    config.journalFlushIntervalMs = 0;
    test::AnsweringPrompter prompter;
    Engine engine(state, config, prompter, locator);
    engine.activate();
    ASSERT_TRUE(engine.isListening());
    engine.shutDown();

    EXPECT_EQ(rawEntries(client), before) << "host and port, byte for byte";
    EXPECT_EQ(QDir(QFileInfo(settingsFile).path()).entryList({QStringLiteral("*.txt")}),
              QStringList())
        << "nothing is kept once it is back";
}

INSTANTIATE_TEST_SUITE_P(Builds, ActivateKill, ::testing::Values(3, 7));

} // namespace
} // namespace kinorell
