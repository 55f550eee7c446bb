// The main window driving a real engine over loopback: a game recorded with the window's buttons,
// then played back into another client with the window's speed and seek controls.

#include "integration/e2e_fixture.h"
#include "ui/main_window.h"
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kinorell::test {
namespace {

class MainWindowOverTheRelay : public EndToEnd {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_NO_FATAL_FAILURE(start());
        auto fakeKeys = std::make_unique<FakeKeyState>();
        keys = fakeKeys.get();
        window = std::make_unique<frmReelstow>(*engine, prompter, std::move(fakeKeys),
                                               [] { return false; });
    }
    void TearDown() override { window.reset(); }

    FakeKeyState* keys = nullptr;
    std::unique_ptr<frmReelstow> window;
};

TEST_F(MainWindowOverTheRelay, RecordsAGameThenPlaysItBackWithTheWindowsControls) {
    EXPECT_EQ(window->Text1->text(), QStringLiteral("game")) << "the box shows the engine's name";

    // Record a game.
    window->Command2->click();
    ASSERT_EQ(window->Command2->text(), QStringLiteral("Stop Recording"));
    ASSERT_NO_FATAL_FAILURE(playWholeGame());
    window->refreshStatus();
    EXPECT_EQ(window->Label2->text(), QStringLiteral("Recording: Activated"));
    EXPECT_TRUE(window->Label4->text().startsWith(QStringLiteral("Current Time: 0 mins and ")));
    EXPECT_EQ(window->Label4->text().mid(QStringLiteral("Current").size()),
              window->Label5->text().mid(QStringLiteral("Total").size()))
        << "while recording both show the newest packet";

    QSignalSpy saved(engine.get(), &Engine::movieSaved);
    window->Command2->click();
    ASSERT_TRUE(saved.size() == 1 || saved.wait(kWaitMs));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Record"));
    EXPECT_EQ(window->Text1->text(), QStringLiteral("game.rec")) << "the completed name shows";
    EXPECT_TRUE(QFileInfo::exists(QDir(movieFolder).filePath(QStringLiteral("game.rec"))));

    // Leave the game, then play the movie back, paused after its opening packets. The relay has
    // let the client go once it has closed the game server's connection too.
    client.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !game.hasConnection(); }, kWaitMs));
    window->Command3->click();
    ASSERT_EQ(window->Command3->text(), QStringLiteral("Stop"));
    keys->pageDown = true;
    window->pollSpeedKeys();
    keys->pageDown = false;
    ASSERT_EQ(window->Slider1->value(), 0);

    sim::SimClient viewer;
    viewer.setClientVersion(4);
    QSignalSpy replied(&viewer, &sim::SimClient::loginReplyReceived);
    viewer.login(QStringLiteral("127.0.0.1"), relayPort(), 0, "");
    ASSERT_TRUE(replied.wait(kWaitMs));
    viewer.enterGame(QStringLiteral("127.0.0.1"), relayPort(), "game.rec");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isPlayingMovie(); }, kWaitMs));
    window->refreshStatus();
    EXPECT_EQ(window->Label3->text(), QStringLiteral("Playing: Activated"));

    // Go starts a seek: the box and the slider lock and the button offers Stop; Stop cancels it.
    QTest::keyClicks(window->Text3, QStringLiteral("50"));
    window->Command4->click();
    EXPECT_EQ(window->Command4->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(window->Text3->isEnabled());
    EXPECT_FALSE(window->Slider1->isEnabled());
    window->Command4->click();
    EXPECT_EQ(window->Command4->text(), QStringLiteral("Go"));
    EXPECT_TRUE(window->Text3->isEnabled());
    EXPECT_TRUE(window->Slider1->isEnabled());

    // A speed typed in the game moves the slider.
    viewer.say("!speed 3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Slider1->value() == 3; }, kWaitMs));
    EXPECT_EQ(engine->speed(), 3);

    // At full speed the movie ends; playback waits for the next login with the movie cleared.
    QSignalSpy ended(engine.get(), &Engine::playbackEnded);
    window->Slider1->setValue(20);
    ASSERT_TRUE(ended.size() == 1 || ended.wait(kWaitMs));
    EXPECT_EQ(window->Command3->text(), QStringLiteral("Stop"));
    window->refreshStatus();
    EXPECT_EQ(window->Label3->text(), QStringLiteral("Playing: Activated"));
    EXPECT_EQ(window->Label4->text(), QStringLiteral("Current Time:"));
    EXPECT_EQ(window->Label5->text(), QStringLiteral("Total Time: 0 mins and 0 secs."));
    EXPECT_EQ(window->Label6->text(), QStringLiteral("0%"));
}

} // namespace
} // namespace kinorell::test
