// The settings file: what a first start, a round trip and a damaged or unreadable file give.

#include "core/settings_store.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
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

TEST_F(SettingsStoreTest, AFileWrittenByEarlierVersionsReadsTheSame) {
    // Earlier versions let QSettings write the file itself, in place.
    {
        QSettings earlier(path(), QSettings::IniFormat);
        earlier.setValue(QStringLiteral("LoginServer/Selected"), 5);
        earlier.setValue(QStringLiteral("LoginServer/OtherHost"),
                         QStringLiteral("play.example.org"));
        earlier.setValue(QStringLiteral("LoginServer/OtherPort"), 7272);
        earlier.setValue(QStringLiteral("Recording/DebugMode"), true);
        earlier.setValue(QStringLiteral("Recording/BlockVipList"), true);
        earlier.beginGroup(QStringLiteral("ScrambleNames"));
        const Settings names = changedSettings();
        for (std::size_t i = 1; i < names.ScrambleNames.size(); ++i) {
            earlier.setValue(QString::number(i), QString::fromLatin1(names.ScrambleNames[i]));
        }
        earlier.endGroup();
    }
    const SettingsStore::Loaded loaded = SettingsStore(path()).load();
    EXPECT_TRUE(loaded.problem.isEmpty()) << loaded.problem.toStdString();
    EXPECT_EQ(loaded.settings, changedSettings());
}

/// What another program may put where the settings file goes, made at `path`; `elsewhere` is a
/// file of someone else's.
struct PlacedCase {
    const char* name;
    std::function<void(const QString& path, const QString& elsewhere)> place;
    const char* why;
};

void PrintTo(const PlacedCase& c, std::ostream* out) {
    *out << c.name;
}

class PlacedThereTest : public SettingsStoreTest, public ::testing::WithParamInterface<PlacedCase> {
protected:
    QTemporaryDir other;
    QString elsewhere = other.filePath(QStringLiteral("passwd"));
};

TEST_P(PlacedThereTest, IsNeitherReadNorWrittenNorWaitedOn) {
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[LoginServer]\nSelected=3\n");
    }
    GetParam().place(path(), elsewhere);
    const SettingsStore store(path());

    const SettingsStore::Loaded loaded = store.load(); // returns at once, even for a FIFO
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_TRUE(loaded.problem.contains(QString::fromLatin1(GetParam().why)))
        << loaded.problem.toStdString();

    QString why;
    EXPECT_FALSE(store.save(changedSettings(), &why));
    EXPECT_EQ(why, QString::fromLatin1(GetParam().why));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "[LoginServer]\nSelected=3\n")
        << "someone else's file is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacedThereTest,
    ::testing::Values(PlacedCase{"SymbolicLink",
                                 [](const QString& path, const QString& elsewhere) {
                                     ASSERT_TRUE(QFile::link(elsewhere, path));
                                 },
                                 "it is a symbolic link"},
                      PlacedCase{"HardLink",
                                 [](const QString& path, const QString& elsewhere) {
                                     ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(),
                                                      QFile::encodeName(path).constData()),
                                               0);
                                 },
                                 "it has another name (a hard link)"},
                      PlacedCase{"Fifo",
                                 [](const QString& path, const QString&) {
                                     ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600),
                                               0);
                                 },
                                 "it is not a regular file"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(SettingsStoreTest, APlaceThatCannotBeWrittenIsReported) {
    writeFile("not a folder");
    const SettingsStore store(path() + QStringLiteral("/Kinorell.ini"));
    EXPECT_FALSE(store.save(changedSettings()));
}

} // namespace
} // namespace kinorell
