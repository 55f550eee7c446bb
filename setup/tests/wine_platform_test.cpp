#include "installer.h"
#include "platform/linux/wine_platform.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::setup {
namespace {

// Stands in for wine: writes its WINEPREFIX and arguments as one line to the log, notes any overlap
// with another running copy of itself, and fails registrations when STUB_REGISTER_EXIT says so.
constexpr char kWineStub[] = R"(#!/bin/sh
log="$STUB_DIR/wine.log"
lock="$STUB_DIR/wine.lock"
[ -e "$lock" ] && echo OVERLAP >> "$log"
: > "$lock"
sleep 0.1
{ printf 'WINEPREFIX=%s' "$WINEPREFIX"; for a in "$@"; do printf '|%s' "$a"; done; echo; } >> "$log"
rm -f "$lock"
[ "$2" = /u ] && exit 0
exit "${STUB_REGISTER_EXIT:-0}"
)";

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class WinePlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(system32()));
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(QDir().mkpath(stubDir()));
        const QString wine = stubDir() + QStringLiteral("/wine");
        ASSERT_TRUE(writeFile(wine, kWineStub));
        ASSERT_TRUE(
            QFile::setPermissions(wine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.insert(QStringLiteral("PATH"), stubDir() + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("STUB_DIR"), stubDir());
        environment.insert(QStringLiteral("WINEPREFIX"), prefix());
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    }

    QString prefix() const { return root.filePath(QStringLiteral("prefix")); }
    QString system32() const { return prefix() + QStringLiteral("/drive_c/windows/system32"); }
    QString programFolder() const { return root.filePath(QStringLiteral("program")); }
    QString stubDir() const { return root.filePath(QStringLiteral("bin")); }

    void provideComponents() {
        ASSERT_TRUE(writeFile(programFolder() + QStringLiteral("/MSWINSCK.OCX"), "socket v6"));
        ASSERT_TRUE(writeFile(programFolder() + QStringLiteral("/DMSlider.OCX"), "slider v1"));
    }

    Outcome runInstaller() {
        WinePlatform platform(environment);
        Installer installer(platform, programFolder());
        std::optional<Outcome> outcome;
        QObject::connect(&installer, &Installer::finished, [&](Outcome o) { outcome = o; });
        installer.run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(Outcome::StepFailed);
    }

    QStringList wineLog() const {
        const QString log = stubDir() + QStringLiteral("/wine.log");
        if (!QFile::exists(log)) {
            return {};
        }
        return QString::fromLocal8Bit(readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
    QProcessEnvironment environment;
};

TEST_F(WinePlatformTest, CopiesIntoThePrefixAndRegistersInOrder) {
    provideComponents();
    ASSERT_TRUE(writeFile(system32() + QStringLiteral("/MSWINSCK.OCX"), "socket v5, older"));

    EXPECT_EQ(runInstaller(), Outcome::Installed);

    EXPECT_EQ(readFile(system32() + QStringLiteral("/MSWINSCK.OCX")), "socket v6");
    EXPECT_EQ(readFile(system32() + QStringLiteral("/DMSlider.OCX")), "slider v1");
    const QString p = QStringLiteral("WINEPREFIX=") + prefix();
    EXPECT_EQ(wineLog(),
              (QStringList{
                  p + QStringLiteral("|regsvr32|/u|/s|C:\\windows\\system32\\MSWINSCK.ocx"),
                  p + QStringLiteral("|regsvr32|/u|/s|C:\\windows\\system32\\DMSlider.ocx"),
                  p + QStringLiteral("|regsvr32|/s|C:\\windows\\system32\\MSWINSCK.ocx"),
                  p + QStringLiteral("|regsvr32|/s|C:\\windows\\system32\\DMSlider.ocx"),
              }));
}

TEST_F(WinePlatformTest, WithoutWineTheRunFailsAfterTheCopies) {
    provideComponents();
    // A PATH of one empty folder: whether this machine has a real wine must not matter.
    const QString empty = root.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    environment.insert(QStringLiteral("PATH"), empty);

    EXPECT_EQ(runInstaller(), Outcome::StepFailed);
    EXPECT_EQ(readFile(system32() + QStringLiteral("/DMSlider.OCX")), "slider v1");
    EXPECT_TRUE(wineLog().isEmpty());
}

TEST_F(WinePlatformTest, AFailedRegistrationIsReported) {
    provideComponents();
    environment.insert(QStringLiteral("STUB_REGISTER_EXIT"), QStringLiteral("5"));

    EXPECT_EQ(runInstaller(), Outcome::StepFailed);
    EXPECT_EQ(wineLog().size(), 3) << "the run went on after the first registration failed";
}

TEST_F(WinePlatformTest, FindsThePrefixLikeWineDoes) {
    const QString home = root.filePath(QStringLiteral("home"));
    struct Case {
        const char* name;
        std::optional<QString> winePrefix;
        QString expectedPrefix;
    };
    const Case cases[] = {
        {"named by WINEPREFIX", prefix(), prefix()},
        {"WINEPREFIX with a trailing slash", prefix() + QStringLiteral("/"), prefix()},
        {"WINEPREFIX unset", std::nullopt, home + QStringLiteral("/.wine")},
        {"WINEPREFIX empty", QString(), home + QStringLiteral("/.wine")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = environment;
        env.remove(QStringLiteral("WINEPREFIX"));
        if (c.winePrefix) {
            env.insert(QStringLiteral("WINEPREFIX"), *c.winePrefix);
        }
        WinePlatform platform(env);
        EXPECT_EQ(platform.prefix(), c.expectedPrefix);
    }

    // A prefix that was never created has no system folder.
    EXPECT_EQ(WinePlatform(environment).systemFolder(), system32());
    environment.insert(QStringLiteral("WINEPREFIX"), root.filePath(QStringLiteral("none")));
    EXPECT_TRUE(WinePlatform(environment).systemFolder().isEmpty());
}

TEST_F(WinePlatformTest, TheDefaultPrefixIsPassedOnToWine) {
    const QString home = root.filePath(QStringLiteral("home"));
    environment.remove(QStringLiteral("WINEPREFIX"));
    WinePlatform platform(environment);
    std::optional<CommandResult> result;
    platform.startRegistrationTool(
        {QStringLiteral("/u"), QStringLiteral("/s"), QStringLiteral("x")},
        [&](CommandResult r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "reported from inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_EQ(result, CommandResult::Succeeded);
    EXPECT_EQ(wineLog(), QStringList{QStringLiteral("WINEPREFIX=") + home +
                                     QStringLiteral("/.wine|regsvr32|/u|/s|x")});
}

TEST_F(WinePlatformTest, NamesFilesAsWineSeesThem) {
    const WinePlatform platform(environment);
    const std::pair<QString, QString> cases[] = {
        {system32() + QStringLiteral("/MSWINSCK.ocx"),
         QStringLiteral("C:\\windows\\system32\\MSWINSCK.ocx")},
        {QStringLiteral("/opt/games/DMSlider.ocx"), QStringLiteral("Z:\\opt\\games\\DMSlider.ocx")},
        {prefix() + QStringLiteral("/drive_cx/a.ocx"),
         QStringLiteral("Z:") +
             QDir::toNativeSeparators(prefix()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
             QStringLiteral("\\drive_cx\\a.ocx")},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(platform.toolPath(path), expected) << path.toStdString();
    }
}

TEST_F(WinePlatformTest, CopyTreatsNamesDifferingInCaseAsTheSameFile) {
    // Wine does not tell the spellings apart, so a second file of the other spelling would leave
    // it a choice between the old and the new component.
    ASSERT_TRUE(writeFile(programFolder() + QStringLiteral("/mswinsck.ocx"), "socket v6"));
    ASSERT_TRUE(writeFile(system32() + QStringLiteral("/mswinsck.ocx"), "socket v5"));
    WinePlatform platform(environment);

    EXPECT_TRUE(platform.copyReplacing(programFolder() + QStringLiteral("/MSWINSCK.OCX"),
                                       system32() + QStringLiteral("/MSWINSCK.OCX")));
    EXPECT_EQ(QDir(system32()).entryList(QDir::Files), QStringList{QStringLiteral("mswinsck.ocx")});
    EXPECT_EQ(readFile(system32() + QStringLiteral("/mswinsck.ocx")), "socket v6");
}

TEST_F(WinePlatformTest, AFailedCopyLeavesTheTargetAlone) {
    ASSERT_TRUE(writeFile(system32() + QStringLiteral("/DMSlider.OCX"), "slider v0"));
    ASSERT_TRUE(writeFile(programFolder() + QStringLiteral("/DMSlider.OCX"), "slider v1"));
    WinePlatform platform(environment);

    EXPECT_FALSE(platform.copyReplacing(programFolder() + QStringLiteral("/MSWINSCK.OCX"),
                                        system32() + QStringLiteral("/MSWINSCK.OCX")));
    EXPECT_FALSE(QFile::exists(system32() + QStringLiteral("/MSWINSCK.OCX")));
    EXPECT_FALSE(platform.copyReplacing(programFolder() + QStringLiteral("/DMSlider.OCX"),
                                        root.filePath(QStringLiteral("gone/DMSlider.OCX"))));
    EXPECT_EQ(QDir(system32()).entryList(QDir::Files), QStringList{QStringLiteral("DMSlider.OCX")});
    EXPECT_EQ(readFile(system32() + QStringLiteral("/DMSlider.OCX")), "slider v0");
}

} // namespace
} // namespace kinorell::setup
