// The Options, About and Help windows on their own: what they show and what they change.

#include "core/settings_store.h"
#include "core/state.h"
#include "engine/engine.h"
#include "support/core/fake_client.h"
#include "support/core/fake_prompter.h"
#include "ui/about_window.h"
#include "ui/options_window.h"

#include <memory>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

QStringList items(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

std::vector<QByteArray> names(const State& state) {
    return {state.settings.ScrambleNames.begin() + 1, state.settings.ScrambleNames.end()};
}

class Options : public ::testing::Test {
protected:
    Options() {
        config.movieFolder = folder.path();
        config.settingsFile = folder.filePath(QStringLiteral("Kinorell.ini"));
        config.listenPort = 0;
        engine = std::make_unique<Engine>(state, config, prompter, locator);
    }
    ~Options() override { delete window.data(); }

    /// Opens the window as the menu does: a fresh one, filled from the engine's settings.
    frmOptions* open() {
        window = new frmOptions(*engine);
        window->show();
        return window;
    }

    /// The settings a later run starts with.
    [[nodiscard]] Settings saved() const {
        return SettingsStore(config.settingsFile).load().settings;
    }

    QTemporaryDir folder;
    State state;
    EngineConfig config;
    FakePrompter prompter;
    testing::FakeClientLocator locator;
    std::unique_ptr<Engine> engine;
    QPointer<frmOptions> window;
};

TEST_F(Options, FreshStartShowsTheDefaultsInTheGivenLayout) {
    frmOptions* w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(w->size(), QSize(368, 339));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool)) << "no task bar entry";
    auto* frame = w->findChild<QGroupBox*>(QStringLiteral("Frame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QStringLiteral("Recording options"));
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 368, 339));

    EXPECT_EQ(w->List1->geometry(), QRect(16, 56, 113, 90));
    EXPECT_EQ(w->txtServerHost->geometry(), QRect(16, 152, 169, 21));
    EXPECT_EQ(w->txtServerPort->geometry(), QRect(224, 152, 57, 21));
    EXPECT_EQ(w->lblServerPort->text(), QStringLiteral("Port:"));
    EXPECT_EQ(w->Command5->geometry(), QRect(8, 16, 177, 25));
    EXPECT_EQ(w->Command5->parentWidget()->objectName(), QStringLiteral("Frame2"));
    EXPECT_EQ(w->Command1->geometry(), QRect(168, 292, 81, 25));
    EXPECT_EQ(w->Command2->geometry(), QRect(256, 292, 81, 25));
    EXPECT_EQ(w->Command1->text(), QStringLiteral("Ok"));
    EXPECT_EQ(w->Command2->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(w->Command3->text(), QStringLiteral("Add name"));
    EXPECT_EQ(w->Command4->text(), QStringLiteral("Clear names"));
    EXPECT_EQ(w->Command5->text(), QStringLiteral("Memory/Protocol setup"));
    EXPECT_EQ(w->chkDebugMode->text(), QStringLiteral("Debug mode"));
    EXPECT_EQ(w->Check1->text(), QStringLiteral("Block VIP list"));
    // Nothing overlaps what lies below it.
    for (const QWidget* below :
         std::initializer_list<const QWidget*>{w->txtServerHost, w->List2, w->Text1}) {
        EXPECT_FALSE(w->List1->geometry().intersects(below->geometry()));
    }
    EXPECT_FALSE(w->txtServerHost->geometry().intersects(w->List2->geometry()));

    QStringList servers;
    for (const QByteArray& server : state.settings.LoginServers) {
        servers << QString::fromLatin1(server);
    }
    servers << QStringLiteral("Other server:");
    EXPECT_EQ(items(w->List1), servers);
    EXPECT_EQ(w->List1->currentRow(), 0);
    EXPECT_TRUE(w->txtServerHost->text().isEmpty());
    EXPECT_EQ(w->txtServerPort->text(), QStringLiteral("7171"));
    EXPECT_FALSE(w->chkDebugMode->isChecked());
    EXPECT_FALSE(w->Check1->isChecked());
    EXPECT_EQ(w->List2->count(), 0);
}

TEST_F(Options, OpeningShowsTheSettingsAsTheyAreNow) {
    Settings settings;
    settings.SelectedLoginServer = kOtherServerIndex;
    settings.OtherLoginServerHost = "play.example.org";
    settings.OtherLoginServerPort = 7272;
    settings.DebugMode = true;
    settings.BlockVipOption = true;
    settings.ScrambleNames = {"", "Aldric", "Bo"};
    engine->applySettings(settings);
    frmOptions* w = open();
    EXPECT_EQ(w->List1->currentRow(), kOtherServerIndex);
    EXPECT_EQ(w->txtServerHost->text(), QStringLiteral("play.example.org"));
    EXPECT_EQ(w->txtServerPort->text(), QStringLiteral("7272"));
    EXPECT_TRUE(w->chkDebugMode->isChecked());
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_EQ(items(w->List2), (QStringList{QStringLiteral("Aldric"), QStringLiteral("Bo")}));
}

TEST_F(Options, OkAppliesTheSettingsKeepsThemAndCloses) {
    frmOptions* w = open();
    w->List1->setCurrentRow(4);
    QTest::mouseClick(w->chkDebugMode, Qt::LeftButton);
    QTest::mouseClick(w->Check1, Qt::LeftButton);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(state.settings.SelectedLoginServer, 4);
    EXPECT_TRUE(state.settings.DebugMode);
    EXPECT_TRUE(state.settings.BlockVipOption);
    EXPECT_EQ(saved(), engine->settings()) << "a later run starts with them";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); })) << "closed and unloaded";
}

TEST_F(Options, TypingAServerChoosesTheOtherServer) {
    frmOptions* w = open();
    QTest::keyClicks(w->txtServerHost, QStringLiteral("play.example.org"));
    EXPECT_EQ(w->List1->currentRow(), kOtherServerIndex);
    w->txtServerPort->clear();
    QTest::keyClicks(w->txtServerPort, QStringLiteral("7272"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);

    EXPECT_EQ(state.settings.SelectedLoginServer, kOtherServerIndex);
    EXPECT_EQ(state.settings.OtherLoginServerHost, "play.example.org");
    EXPECT_EQ(state.settings.OtherLoginServerPort, 7272);
    EXPECT_EQ(saved().OtherLoginServerHost, "play.example.org");
}

TEST_F(Options, TheOtherServerWithoutAHostKeepsThePreviousChoice) {
    Settings chosen;
    chosen.SelectedLoginServer = 2;
    engine->applySettings(chosen);
    frmOptions* w = open();
    w->List1->setCurrentRow(kOtherServerIndex);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(state.settings.SelectedLoginServer, 2);
}

TEST_F(Options, CancelAndTheCloseBoxLeaveTheSettingsAlone) {
    for (const bool viaCloseBox : {false, true}) {
        frmOptions* w = open();
        w->List1->setCurrentRow(2);
        w->chkDebugMode->setChecked(true);
        w->Check1->setChecked(true);
        QTest::keyClicks(w->txtServerHost, QStringLiteral("play.example.org"));
        if (viaCloseBox) {
            w->close();
        } else {
            QTest::mouseClick(w->Command2, Qt::LeftButton);
        }
        EXPECT_EQ(engine->settings(), Settings{}) << viaCloseBox;
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    }
    EXPECT_FALSE(QFile::exists(config.settingsFile));
}

TEST_F(Options, AServerThatActivateTakesWhileTheWindowIsOpenShowsThere_andOkKeepsIt) {
    frmOptions* w = open();
    w->chkDebugMode->setChecked(true);
    locator.client = testing::FakeClient::ofServer(7, "play.example.org", 7272);
    engine->activate();
    EXPECT_EQ(w->List1->currentRow(), kOtherServerIndex);
    EXPECT_EQ(w->txtServerHost->text(), QStringLiteral("play.example.org"));
    EXPECT_EQ(w->txtServerPort->text(), QStringLiteral("7272"));
    EXPECT_TRUE(w->chkDebugMode->isChecked()) << "the user's other choices stay";

    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(state.settings.SelectedLoginServer, kOtherServerIndex);
    EXPECT_EQ(state.settings.OtherLoginServerHost, "play.example.org");
    EXPECT_EQ(state.settings.OtherLoginServerPort, 7272);
    EXPECT_TRUE(state.settings.DebugMode);
}

TEST_F(Options, OkKeepsTheServerWhenTheListLostItsSelection) {
    Settings chosen;
    chosen.SelectedLoginServer = 2;
    engine->applySettings(chosen);
    frmOptions* w = open();
    w->List1->setCurrentRow(-1);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_EQ(state.settings.SelectedLoginServer, 2);
}

TEST_F(Options, NamesChangeAtOnceAndStayAfterCancel) {
    frmOptions* w = open();
    for (const char* name : {"Aldric", "Aldric", ""}) {
        QTest::keyClicks(w->Text1, QString::fromLatin1(name));
        QTest::mouseClick(w->Command3, Qt::LeftButton);
        EXPECT_TRUE(w->Text1->text().isEmpty()) << "the name box is emptied";
    }
    // Exactly as typed: duplicates and an empty name included.
    const std::vector<QByteArray> added = {"Aldric", "Aldric", ""};
    EXPECT_EQ(names(state), added);
    EXPECT_EQ(items(w->List2),
              (QStringList{QStringLiteral("Aldric"), QStringLiteral("Aldric"), QString()}));
    EXPECT_EQ(saved().ScrambleNames, state.settings.ScrambleNames);

    QTest::mouseClick(w->Command2, Qt::LeftButton);
    EXPECT_EQ(names(state), added) << "Cancel does not undo the list";
    delete window.data();
    EXPECT_EQ(items(open()->List2).size(), 3);

    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_EQ(window->List2->count(), 0);
    ASSERT_EQ(state.settings.ScrambleNames.size(), 1u) << "only the placeholder is left";
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(state.settings.ScrambleNames.size(), 1u);
    EXPECT_EQ(saved().ScrambleNames.size(), 1u);
}

TEST_F(Options, MemoryProtocolSetupDoesNothing) {
    frmOptions* w = open();
    QTest::mouseClick(w->Command5, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(engine->settings(), Settings{});
}

TEST(About, ShowsTitleVersionAndTheSystemInformationButton) {
    FakePrompter prompter;
    frmAbout about(prompter, [] { return true; });
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kinorell"));
    EXPECT_EQ(about.lblTitle->text(), QStringLiteral("Kinorell"));
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Version 0.9.0"));
    EXPECT_TRUE(about.lblDescription->text().startsWith(QStringLiteral(
        "Kinorell is an application developed for recording movies in tibia.\n"
        "The files created by Kinorell are small and can be uploaded to the internet easily.")));
    EXPECT_TRUE(about.lblDisclaimer->text().contains(
        QStringLiteral("\n\nTibia\u00ae - Graphical Multi-User-Dungeon\n\n")));
    EXPECT_EQ(about.cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(about.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    EXPECT_FALSE(about.picIcon->pixmap().isNull());
}

TEST(About, NamesTheFolderOfThisRunsMoviesAndLogBelowItsText) {
    FakePrompter prompter;
    const QString folder = QStringLiteral("/home/ada/.local/share/Kinorell");
    frmAbout about(
        prompter, [] { return true; }, folder);
    // In the system's own form: on Windows with backslashes.
    EXPECT_TRUE(about.lblDataFolder->text().endsWith(QStringLiteral(": ") +
                                                     QDir::toNativeSeparators(folder)));
    EXPECT_GE(about.lblDataFolder->y(), about.lblDisclaimer->geometry().bottom())
        << "below the existing text";
}

TEST(About, SystemInfoSaysSoWhenNoToolCanBeStarted) {
    for (const bool starts : {true, false}) {
        FakePrompter prompter;
        int started = 0;
        frmAbout about(prompter, [&] {
            ++started;
            return starts;
        });
        QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
        EXPECT_EQ(started, 1);
        if (starts) {
            EXPECT_TRUE(prompter.messages.empty());
        } else {
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Kinorell"));
            EXPECT_EQ(prompter.messages[0].text,
                      QStringLiteral("System Information Is Unavailable At This Time"));
        }
    }
}

TEST(Help, ShowsTheGivenTexts) {
    frmHelp help;
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Help"));
    EXPECT_FALSE(help.Image1->pixmap().isNull());
    EXPECT_EQ(help.lblTitle->text(), QStringLiteral("Getting started with Kinorell"));
    const QStringList paragraphs = help.lblInstructions->text().split(QLatin1Char('\n'));
    ASSERT_EQ(paragraphs.size(), 7);
    EXPECT_EQ(
        paragraphs[0],
        QStringLiteral("When you have started Kinorell and Tibia press the activate button."));
    EXPECT_EQ(paragraphs[2],
              QStringLiteral("When you press the Stop recording button the file will be saved, "
                             "before you press the button make sure you have typed a filename in "
                             "the \"Save file as:\" field."));
    EXPECT_EQ(paragraphs[6], QStringLiteral("If you press play when you are logged in to Tibia, "
                                            "you may get kicked."));
    EXPECT_TRUE(help.lblAdvice->text().startsWith(
        QStringLiteral("If you find a bug, or something that isn't working properly please press "
                       "Options and check the Debug option. That will created a file called "
                       "Kinorell.log.")));
    for (const char* command : {"!speed N", "!pause", "!play", "!step", "!goto N", "!goto 12:30",
                                "!next", "!prev", "!marks", "!info"}) {
        EXPECT_TRUE(help.lblCommands->text().contains(QLatin1String(command))) << command;
    }
    for (const char* word : {"Movies", "Mark", "Pause key"}) {
        EXPECT_TRUE(help.lblLibrary->text().contains(QLatin1String(word))) << word;
    }
}

} // namespace
} // namespace kinorell::test
