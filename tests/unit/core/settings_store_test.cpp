// The settings file: what a first start, a round trip and a damaged or unreadable file give.

#include "core/settings_store.h"

#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    [[nodiscard]] QString path() const { return dir.filePath(QStringLiteral("Kinorell.ini")); }

    void writeFile(const QByteArray& contents) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir dir;
};

Settings changedSettings() {
    Settings settings;
    settings.SelectedLoginServer = kOtherServerIndex;
    settings.OtherLoginServerHost = "play.example.org";
    settings.OtherLoginServerPort = 7272;
    settings.DebugMode = true;
    settings.BlockVipOption = true;
    // Names are kept exactly: a duplicate, an empty one, a comma, a byte beyond ASCII.
    settings.ScrambleNames = {"", "Aldric", "Aldric", "", "Bo, the Bold", "G\xF6ran"};
    return settings;
}

TEST_F(SettingsStoreTest, AFirstStartGivesTheDefaults) {
    const SettingsStore::Loaded loaded = SettingsStore(path()).load();
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_TRUE(loaded.problem.isEmpty());
    EXPECT_EQ(loaded.settings.ScrambleNames.size(), 1u) << "only the placeholder";
}

TEST_F(SettingsStoreTest, WhatIsSavedIsLoadedAgain) {
    const SettingsStore store(dir.filePath(QStringLiteral("config/Kinorell/Kinorell.ini")));
    ASSERT_TRUE(store.save(changedSettings()));
    const SettingsStore::Loaded loaded = store.load();
    EXPECT_TRUE(loaded.problem.isEmpty()) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.settings, changedSettings());

    // Saving again replaces the file: fewer names leave none of the old ones behind.
    Settings fewer = changedSettings();
    fewer.ScrambleNames = {"", "Bo"};
    fewer.SelectedLoginServer = 4;
    ASSERT_TRUE(store.save(fewer));
    EXPECT_EQ(store.load().settings, fewer);
}

TEST_F(SettingsStoreTest, AnEmptyPathKeepsNothing) {
    const SettingsStore store{QString()};
    EXPECT_TRUE(store.save(changedSettings()));
    EXPECT_EQ(store.load().settings, Settings{});
}

struct DamagedCase {
    const char* name;
    std::string contents;
};

constexpr char kPicture[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe";

class DamagedFileTest : public SettingsStoreTest,
                        public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, GivesTheDefaultsAndSaysWhy) {
    writeFile(QByteArray::fromStdString(GetParam().contents));
    const SettingsStore::Loaded loaded = SettingsStore(path()).load();
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_TRUE(loaded.problem.contains(path())) << loaded.problem.toStdString();
    EXPECT_FALSE(loaded.problem.contains(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    ::testing::Values(DamagedCase{"BinaryGarbage", std::string(kPicture, sizeof kPicture - 1)},
                      DamagedCase{"SomeoneElsesFile", "[General]\ncolour=blue\n"},
                      DamagedCase{"ServerOutOfRange", "[LoginServer]\nSelected=6\n"},
                      DamagedCase{"ServerNotANumber", "[LoginServer]\nSelected=first\n"},
                      DamagedCase{"PortZero", "[LoginServer]\nOtherPort=0\n"},
                      DamagedCase{"PortTooLarge", "[LoginServer]\nOtherPort=65536\n"},
                      DamagedCase{"OtherServerWithoutAHost", "[LoginServer]\nSelected=5\n"},
                      DamagedCase{"HostWithAControlCharacter", "[LoginServer]\nOtherHost=a\\tb\n"},
                      DamagedCase{"SwitchNeitherTrueNorFalse", "[Recording]\nDebugMode=yes\n"},
                      DamagedCase{"NamesWithAGap", "[ScrambleNames]\n1=Aldric\n3=Bo\n"},
                      DamagedCase{"NameThatIsAList", "[ScrambleNames]\n1=Aldric, Bo\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SettingsStoreTest, AFileThatCannotBeReadGivesTheDefaults) {
    // A folder where the file should be cannot be opened, whoever runs the test.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Kinorell.ini")));
    const SettingsStore::Loaded loaded = SettingsStore(path()).load();
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_TRUE(loaded.problem.contains(QStringLiteral("cannot be read")))
        << loaded.problem.toStdString();
}

TEST_F(SettingsStoreTest, APlaceThatCannotBeWrittenIsReported) {
    writeFile("not a folder");
    const SettingsStore store(path() + QStringLiteral("/Kinorell.ini"));
    EXPECT_FALSE(store.save(changedSettings()));
}

} // namespace
} // namespace kinorell
