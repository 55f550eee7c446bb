// The main window at start-up, its status panel, its toggle captions, the speed slider and keys,
// the secondary windows it opens, and its close.

#include "ui/about_window.h"
#include "ui/focus_key_state.h"
#include "ui/options_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace kinorell::test {
namespace {

using MainWindow = WindowTest;

template <typename W = QWidget>
W* control(QWidget* window, const char* name) {
    return window->findChild<W*>(QString::fromLatin1(name));
}

struct Placement {
    const char* name;
    QRect geometry;
    const char* caption; ///< nullptr where the control has none
};

// The controls whose size is fixed; the labels grow with their text and are checked apart.
const Placement kFixedControls[] = {
    {"Command1", {0, 0, 241, 25}, "Activate"}, {"Command2", {0, 24, 129, 25}, "Record"},
    {"Command3", {128, 24, 113, 25}, "Play"},  {"Text1", {88, 56, 145, 19}, ""},
    {"Frame1", {8, 80, 233, 177}, "Status"},   {"Slider1", {80, 96, 137, 13}, nullptr},
    {"Text3", {96, 120, 17, 13}, ""},          {"Command4", {176, 120, 49, 14}, "Go"},
    {"Shape1", {8, 152, 209, 17}, nullptr},
};

const Placement kLabels[] = {
    {"Label1", {8, 56, 73, 17}, "Save file as:"}, {"Label2", {8, 16, 59, 14}, "Recording:"},
    {"Label3", {8, 32, 42, 14}, "Playing:"},      {"Label4", {8, 48, 77, 14}, "Current Time:"},
    {"Label5", {8, 64, 61, 14}, "Total Time:"},   {"Label7", {8, 80, 99, 14}, "Memory Injection:"},
    {"Label8", {8, 96, 63, 14}, "Speed 0-20:"},   {"Label9", {8, 120, 87, 14}, "Fast forward to:"},
    {"Label10", {120, 120, 46, 14}, "percent."},
};

QString captionOf(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        return box->text();
    }
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
        return frame->title();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    return {};
}

/// The label shows all of its text: it is as wide as the text needs and lies inside its frame.
void expectWhole(QLabel* label) {
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    const QWidget* frame = label->parentWidget();
    EXPECT_LE(label->geometry().right(), frame->contentsRect().right())
        << label->objectName().toStdString() << " '" << label->text().toStdString()
        << "' runs out of its frame";
}

TEST_F(MainWindow, StartsWithEveryControlInPlaceAndEnabled) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kinorell"));
    EXPECT_EQ(window->centralWidget()->size(), QSize(241, 263));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    for (const Placement& p : kFixedControls) {
        QWidget* widget = control(window.get(), p.name);
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
        if (p.caption != nullptr) {
            EXPECT_EQ(captionOf(widget), QString::fromLatin1(p.caption)) << p.name;
        }
        EXPECT_TRUE(widget->isEnabled()) << p.name;
    }
    for (const Placement& p : kLabels) {
        auto* label = control<QLabel>(window.get(), p.name);
        ASSERT_NE(label, nullptr) << p.name;
        EXPECT_EQ(label->pos(), p.geometry.topLeft()) << p.name;
        EXPECT_EQ(label->text(), QString::fromLatin1(p.caption)) << p.name;
        expectWhole(label);
    }
    // The status controls lie in the frame, the others in the window's client area.
    EXPECT_EQ(window->Label2->parentWidget(), window->Frame1);
    EXPECT_EQ(window->Shape2->parentWidget(), window->Frame1);
    EXPECT_EQ(window->Command1->parentWidget(), window->centralWidget());

    EXPECT_EQ(window->Text3->maxLength(), 2);
    EXPECT_EQ(window->Slider1->minimum(), 0);
    EXPECT_EQ(window->Slider1->maximum(), 20);
    EXPECT_EQ(window->Slider1->value(), 1);
    EXPECT_EQ(engine->speed(), 1) << "the start value reaches the engine";

    EXPECT_TRUE(window->Timer2->isActive());
    EXPECT_EQ(window->Timer2->interval(), 500);
    EXPECT_TRUE(window->Timer3->isActive());
    EXPECT_EQ(window->Timer3->interval(), 50);

    QStringList menu;
    for (QAction* item : window->menuBar()->actions()) {
        menu << item->text();
        EXPECT_EQ(item->menu(), nullptr) << "a top-level item opens no menu";
    }
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Options"), QStringLiteral("Help"),
                                 QStringLiteral("About")}));
    EXPECT_FALSE(engine->isListening()) << "nothing listens before Activate";

    window->show();
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window cannot be resized";
    EXPECT_EQ(window->centralWidget()->size(), QSize(241, 263));
}

TEST_F(MainWindow, FirstStatusTickShowsEverythingOffAndAnEmptyBar) {
    window->refreshStatus();
    EXPECT_EQ(window->Label2->text(), QStringLiteral("Recording: Disactivated"));
    EXPECT_EQ(window->Label3->text(), QStringLiteral("Playing: Disactivated"));
    EXPECT_EQ(window->Label4->text(), QStringLiteral("Current Time:"));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("Total Time:"));
    EXPECT_EQ(window->Label7->text(), QStringLiteral("Memory Injection: Disactivated"));
    EXPECT_EQ(window->Label8->text(), QStringLiteral("Speed 0-20:"));
    EXPECT_EQ(window->Shape2->width(), 0);
    EXPECT_EQ(window->Label6->text(), QStringLiteral("0%"));
    EXPECT_GE(locator.finds, 1) << "the memory read looks for a client on every tick";
}

TEST_F(MainWindow, StatusShowsARedirectedClientAfterActivate) {
    locator.client = testing::FakeClient::ofBuild(3);
    window->Command1->click();
    window->refreshStatus();
    EXPECT_EQ(window->Label7->text(), QStringLiteral("Memory Injection: Activated"));
    EXPECT_TRUE(engine->isListening());
}

TEST_F(MainWindow, LongestStatusTextsAreNotCut) {
    ModeFlags recording;
    recording.Recording = true;
    window->showStatus(statusTexts(recording, {1, 0, 0, 62 * 60'000 + 5'000}, false));
    EXPECT_EQ(window->Label4->text(), QStringLiteral("Current Time: 62 mins and 5 secs."));
    EXPECT_EQ(window->Label7->text(), QStringLiteral("Memory Injection: Disactivated"));
    for (QLabel* label :
         {window->Label2, window->Label3, window->Label4, window->Label5, window->Label7}) {
        expectWhole(label);
    }
}

struct BarCase {
    int packets;
    int index;
    int width; ///< of Shape1's 209 pixels
    const char* percent;
};

class StatusBar : public MainWindow, public ::testing::WithParamInterface<BarCase> {};

TEST_P(StatusBar, IsTheFractionOfItsFrameWithThePercentageOverItsMiddle) {
    const BarCase& c = GetParam();
    ModeFlags playing;
    playing.PlaybackMode = true;
    window->showStatus(
        statusTexts(playing, {c.packets, c.index, c.index * 100, c.packets * 100}, false));

    EXPECT_EQ(window->Shape2->x(), 9);
    EXPECT_EQ(window->Shape2->width(), c.width);
    EXPECT_EQ(window->Label6->text(), QString::fromLatin1(c.percent));
    const QRect bar = window->Shape1->geometry();
    const QRect percent = window->Label6->geometry();
    EXPECT_LE(std::abs(percent.center().x() - bar.center().x()), 1);
    EXPECT_TRUE(bar.contains(percent.center()));
    // Drawn above the bar, so the bar never hides it.
    const QObjectList& children = window->Frame1->children();
    EXPECT_GT(children.indexOf(window->Label6), children.indexOf(window->Shape2));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBar,
                         ::testing::Values(BarCase{10, 5, 104, "50%"}, BarCase{10, 10, 209, "100%"},
                                           BarCase{3, 1, 69, "33%"}, BarCase{0, 1, 0, "0%"}));

TEST_F(MainWindow, LeavingPlayModeEmptiesTheBarOnTheNextTick) {
    ModeFlags playing;
    playing.PlaybackMode = true;
    const MovieProgress movie{2, 2, 100, 100};
    window->showStatus(statusTexts(playing, movie, false));
    ASSERT_EQ(window->Shape2->width(), 209);

    window->showStatus(statusTexts(ModeFlags(), movie, false));
    EXPECT_EQ(window->Shape2->width(), 0);
    EXPECT_EQ(window->Label6->text(), QStringLiteral("0%"));
    EXPECT_EQ(window->Label4->text(), QStringLiteral("Current Time:"));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("Total Time:"));
}

TEST_F(MainWindow, RecordAndPlayCaptionsNameTheNextAction) {
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_TRUE(state.modes.recording());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Stop Recording"));
    EXPECT_EQ(window->Command3->text(), QStringLiteral("Play"));

    // Play ends the recording without saving anything.
    QTest::mouseClick(window->Command3, Qt::LeftButton);
    EXPECT_TRUE(state.modes.playbackMode());
    EXPECT_FALSE(state.modes.recording());
    EXPECT_EQ(window->Command3->text(), QStringLiteral("Stop"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Record"));

    // Record switches play mode off again.
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_FALSE(state.modes.playbackMode());
    EXPECT_EQ(window->Command3->text(), QStringLiteral("Play"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Stop Recording"));

    // Nothing was captured: Stop Recording writes nothing and asks nothing.
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_FALSE(state.modes.recording());
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Record"));
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MainWindow, BoxesForwardWhatTheUserTypes) {
    QTest::keyClicks(window->Text1, QStringLiteral("duel"));
    EXPECT_EQ(engine->movieFileName(), QStringLiteral("duel"));
    QTest::keyClicks(window->Text3, QStringLiteral("505"));
    EXPECT_EQ(window->Text3->text(), QStringLiteral("50")) << "two characters at most";
    EXPECT_EQ(engine->seekTarget(), QStringLiteral("50"));
}

TEST_F(MainWindow, GoWithoutAMoviePlayingChangesNothing) {
    QTest::keyClicks(window->Text3, QStringLiteral("50"));
    QTest::mouseClick(window->Command4, Qt::LeftButton);
    EXPECT_FALSE(engine->isSeeking());
    EXPECT_EQ(window->Command4->text(), QStringLiteral("Go"));
    EXPECT_TRUE(window->Text3->isEnabled());
    EXPECT_TRUE(window->Slider1->isEnabled());
}

TEST_F(MainWindow, EverySliderChangeReachesTheEngine) {
    window->Slider1->setValue(7);
    EXPECT_EQ(engine->speed(), 7);
    QTest::keyClick(window->Slider1, Qt::Key_Right);
    EXPECT_EQ(engine->speed(), 8);
    QTest::keyClick(window->Slider1, Qt::Key_Home);
    EXPECT_EQ(engine->speed(), 0);
}

struct KeyCase {
    const char* what;
    int start;
    bool pageUp;
    bool pageDown;
    int after;
};

class SpeedKeys : public MainWindow, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SpeedKeys, StepTheSliderOncePerPollWithinItsRange) {
    const KeyCase& c = GetParam();
    window->Slider1->setValue(c.start);
    keys->pageUp = c.pageUp;
    keys->pageDown = c.pageDown;
    window->pollSpeedKeys();
    EXPECT_EQ(window->Slider1->value(), c.after) << c.what;
    EXPECT_EQ(engine->speed(), c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedKeys,
                         ::testing::Values(KeyCase{"Page Up raises", 1, true, false, 2},
                                           KeyCase{"Page Down lowers", 5, false, true, 4},
                                           KeyCase{"Page Up at 20 stays", 20, true, false, 20},
                                           KeyCase{"Page Down at 0 stays", 0, false, true, 0},
                                           KeyCase{"both cancel out below 20", 10, true, true, 10},
                                           KeyCase{"no key, no change", 3, false, false, 3}));

TEST_F(MainWindow, PageUpAtTheTopLeavesPageDownForTheNextPoll) {
    window->Slider1->setValue(20);
    keys->pageUp = true;
    keys->pageDown = true;
    window->pollSpeedKeys();
    EXPECT_EQ(window->Slider1->value(), 20);
    EXPECT_EQ(keys->pageDownPolls, 0);
}

TEST_F(MainWindow, SpeedKeysMoveTheSliderEvenWhileItIsDisabled) {
    window->Slider1->setEnabled(false); // as during a seek
    keys->pageUp = true;
    window->pollSpeedKeys();
    EXPECT_EQ(window->Slider1->value(), 2);
    EXPECT_EQ(engine->speed(), 2);
}

TEST_F(MainWindow, PageKeysOnTheFocusedSliderAreLeftToTheSpeedKeyTimer) {
    QTest::keyClick(window->Slider1, Qt::Key_PageUp);
    EXPECT_EQ(window->Slider1->value(), 1);
}

TEST(FocusKeyState, SeesPageKeysWhileAKinorellWindowHasTheFocus) {
    ui::FocusKeyState keys;
    QWidget widget;
    using Key = platform::KeyState::Key;

    EXPECT_FALSE(keys.pressed(Key::PageUp));
    // Pressed and released between two polls: counts once.
    QTest::keyClick(&widget, Qt::Key_PageUp);
    EXPECT_TRUE(keys.pressed(Key::PageUp));
    EXPECT_FALSE(keys.pressed(Key::PageUp));
    EXPECT_FALSE(keys.pressed(Key::PageDown));

    // Held: counts on every poll until released.
    QTest::keyPress(&widget, Qt::Key_PageDown);
    EXPECT_TRUE(keys.pressed(Key::PageDown));
    EXPECT_TRUE(keys.pressed(Key::PageDown));
    QTest::keyRelease(&widget, Qt::Key_PageDown);
    EXPECT_FALSE(keys.pressed(Key::PageDown));
}

TEST_F(MainWindow, EachSecondaryWindowExistsOnceAndComesBack) {
    window->mnuOptions->trigger();
    frmOptions* options = window->optionsWindow();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    window->mnuOptions->trigger();
    EXPECT_EQ(window->optionsWindow(), options);
    EXPECT_EQ(window->findChildren<frmOptions*>().size(), 1);

    window->mnuHelp->trigger();
    frmHelp* help = window->helpWindow();
    ASSERT_NE(help, nullptr);
    window->mnuHelp->trigger();
    EXPECT_EQ(window->helpWindow(), help);
    EXPECT_EQ(window->findChildren<frmHelp*>().size(), 1);
    EXPECT_TRUE(window->isEnabled()) << "the main window stays usable beside them";
}

TEST_F(MainWindow, AboutIsShownAgainThenLoadedAfreshAfterOk) {
    window->mnuAbout->trigger();
    QPointer<frmAbout> first = window->aboutWindow();
    ASSERT_NE(first, nullptr);
    window->mnuAbout->trigger();
    EXPECT_EQ(window->aboutWindow(), first.data());

    QTest::mouseClick(first->cmdOK, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); })) << "OK unloads the window";

    window->mnuAbout->trigger();
    frmAbout* second = window->aboutWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("About Kinorell"));
    EXPECT_EQ(second->lblTitle->text(), QStringLiteral("Kinorell"));
    EXPECT_EQ(second->lblVersion->text(), QStringLiteral("Version 0.8.5"));
}

TEST_F(MainWindow, ClosingWritesTheFirstLoginServerBackIntoAnIdentifiedClient) {
    locator.client = testing::FakeClient::ofBuild(2);
    window->Command1->click();
    ASSERT_EQ(locator.client->entry(2, 1), testing::loopbackEntry());
    // A recording in progress is dropped without a question.
    window->Command2->click();

    window->show();
    window->close();
    for (int entry = 1; entry <= 4; ++entry) {
        EXPECT_TRUE(locator.client->entry(2, entry).startsWith("server.tibia.com")) << entry;
    }
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_FALSE(window->Timer2->isActive());
    EXPECT_FALSE(window->Timer3->isActive());
}

} // namespace
} // namespace kinorell::test
