#include "fake_setup_platform.h"
#include "installer.h"

#include <optional>

#include <gtest/gtest.h>

namespace kinorell::setup {
namespace {

const QString kProgramFolder = QStringLiteral("D:/Games/Kinorell");

const QStringList kFullRun = {
    QStringLiteral("copy D:/Games/Kinorell/MSWINSCK.OCX -> C:/WINDOWS/system32/MSWINSCK.OCX"),
    QStringLiteral("copy D:/Games/Kinorell/DMSlider.OCX -> C:/WINDOWS/system32/DMSlider.OCX"),
    QStringLiteral("regsvr32 /u /s C:\\WINDOWS\\system32\\MSWINSCK.ocx"),
    QStringLiteral("regsvr32 /u /s C:\\WINDOWS\\system32\\DMSlider.ocx"),
    QStringLiteral("regsvr32 /s C:\\WINDOWS\\system32\\MSWINSCK.ocx"),
    QStringLiteral("regsvr32 /s C:\\WINDOWS\\system32\\DMSlider.ocx"),
};

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        QObject::connect(&installer, &Installer::finished, [this](Outcome outcome) {
            ++finishedCount;
            lastOutcome = outcome;
        });
    }

    void provide(bool socket, bool slider) {
        if (socket) {
            platform.files.insert(kProgramFolder + QStringLiteral("/MSWINSCK.OCX"));
        }
        if (slider) {
            platform.files.insert(kProgramFolder + QStringLiteral("/DMSlider.OCX"));
        }
    }

    /// Ends the running commands one by one with `results`, checking that never more than one
    /// command runs at a time.
    void finishCommands(QList<CommandResult> results) {
        while (!platform.running.isEmpty()) {
            ASSERT_EQ(platform.running.size(), 1) << "a command started before the last ended";
            ASSERT_FALSE(results.isEmpty()) << "a command started after the run should have ended";
            platform.finishCommand(results.takeFirst());
        }
        EXPECT_TRUE(results.isEmpty()) << "the run ended before all commands were started";
    }

    FakeSetupPlatform platform;
    Installer installer{platform, kProgramFolder};
    int finishedCount = 0;
    std::optional<Outcome> lastOutcome;
};

TEST_F(InstallerTest, CopiesThenRunsEachCommandOnlyAfterThePreviousEnded) {
    provide(true, true);
    installer.run();

    // The copies are made at once; the commands wait for each other.
    for (int started = 1; started <= 4; ++started) {
        EXPECT_EQ(platform.log, kFullRun.mid(0, 2 + started));
        ASSERT_EQ(platform.running.size(), 1);
        EXPECT_TRUE(installer.isRunning());
        EXPECT_EQ(finishedCount, 0) << "success reported before the last command ended";
        platform.finishCommand();
    }

    EXPECT_EQ(platform.log, kFullRun);
    EXPECT_FALSE(installer.isRunning());
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(lastOutcome, Outcome::Installed);
}

struct FailureCase {
    const char* name;
    bool socketPresent;
    bool sliderPresent;
    QList<CommandResult> results; // how the commands that get started end, in order
    int stepsDone;                // lines of kFullRun that must appear
    Outcome outcome;
};

class InstallerFailureTest : public InstallerTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InstallerFailureTest, StopsAtTheFirstFailure) {
    const FailureCase& c = GetParam();
    provide(c.socketPresent, c.sliderPresent);
    installer.run();
    finishCommands(c.results);

    EXPECT_EQ(platform.log, kFullRun.mid(0, c.stepsDone));
    EXPECT_FALSE(installer.isRunning());
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(lastOutcome, c.outcome);
}

constexpr auto S = CommandResult::Succeeded;
constexpr auto F = CommandResult::Failed;
constexpr auto N = CommandResult::NotStarted;

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerFailureTest,
    ::testing::Values(
        FailureCase{"OnlySocketFilePresent", true, false, {}, 1, Outcome::StepFailed},
        FailureCase{"OnlySliderFilePresent", false, true, {}, 0, Outcome::StepFailed},
        FailureCase{"NoFilePresent", false, false, {}, 0, Outcome::StepFailed},
        FailureCase{"ToolCannotStart", true, true, {N}, 3, Outcome::StepFailed},
        FailureCase{
            "SecondRegisteringCannotStart", true, true, {S, S, S, N}, 6, Outcome::StepFailed},
        FailureCase{"RegisteringFails", true, true, {S, S, F}, 5, Outcome::StepFailed},
        // Unregistering a file that was never registered fails; that is a first installation.
        FailureCase{"UnregisteringFails", true, true, {F, F, S, S}, 6, Outcome::Installed}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(InstallerTest, WithoutSystemFolderDoesNothing) {
    provide(true, true);
    platform.folder.clear();
    installer.run();

    EXPECT_TRUE(platform.log.isEmpty());
    EXPECT_FALSE(installer.isRunning());
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(lastOutcome, Outcome::NoSystemFolder);
}

TEST_F(InstallerTest, PressWhileRunningIsIgnoredAndALaterPressRepeatsEverything) {
    provide(true, true);
    installer.run();
    platform.finishCommand();
    installer.run(); // while the second command runs
    EXPECT_EQ(platform.log, kFullRun.mid(0, 4));
    ASSERT_EQ(platform.running.size(), 1);

    finishCommands({S, S, S});
    EXPECT_EQ(platform.log, kFullRun);
    EXPECT_EQ(finishedCount, 1);

    installer.run();
    finishCommands({S, S, S, S});
    EXPECT_EQ(platform.log, kFullRun + kFullRun);
    EXPECT_EQ(finishedCount, 2);
    EXPECT_EQ(lastOutcome, Outcome::Installed);
}

TEST_F(InstallerTest, AFailedRunCanBeRepeated) {
    provide(true, false);
    installer.run();
    EXPECT_EQ(lastOutcome, Outcome::StepFailed);

    provide(true, true); // the user puts the missing file in place and presses again
    installer.run();
    finishCommands({S, S, S, S});
    EXPECT_EQ(platform.log, kFullRun.mid(0, 1) + kFullRun);
    EXPECT_EQ(lastOutcome, Outcome::Installed);
}

TEST(InstallerLifetime, ACommandEndingAfterTheInstallerIsGoneIsIgnored) {
    FakeSetupPlatform platform;
    platform.files = {QStringLiteral("P/MSWINSCK.OCX"), QStringLiteral("P/DMSlider.OCX")};
    {
        Installer installer(platform, QStringLiteral("P"));
        installer.run();
    }
    platform.finishCommand(); // must not reach the destroyed installer
    EXPECT_EQ(platform.log.size(), 3);
}

} // namespace
} // namespace kinorell::setup
