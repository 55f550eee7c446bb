#include "fake_setup_platform.h"
#include "installer.h"
#include "message_presenter.h"
#include "setup_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::setup {
namespace {

class RecordingPresenter final : public MessagePresenter {
public:
    QList<SetupMessage> shown;
    void show(const SetupMessage& message) override { shown.append(message); }
};

class SetupWindowTest : public ::testing::Test {
protected:
    void provideBothFiles() {
        platform.files = {QStringLiteral("P/MSWINSCK.OCX"), QStringLiteral("P/DMSlider.OCX")};
    }

    FakeSetupPlatform platform;
    Installer installer{platform, QStringLiteral("P")};
    RecordingPresenter presenter;
    SetupWindow window{installer, &presenter};
};

TEST_F(SetupWindowTest, HasTheFixedLayout) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kinorell Setup"));
    EXPECT_EQ(window.size(), QSize(312, 98));
    EXPECT_EQ(window.minimumSize(), QSize(312, 98));
    EXPECT_EQ(window.maximumSize(), QSize(312, 98));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    struct Control {
        QWidget* widget;
        const char* name;
        QRect geometry;
        QString caption;
    };
    const Control controls[] = {
        {window.Label1, "Label1", QRect(8, 16, 289, 33),
         QStringLiteral("Press the Setup button to register the Kinorell ocx controls. ")},
        {window.Command1, "Command1", QRect(8, 64, 81, 25), QStringLiteral("Setup")},
        {window.Command2, "Command2", QRect(104, 64, 81, 25), QStringLiteral("Cancel")},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), QLatin1String(c.name));
        EXPECT_EQ(window.findChild<QWidget*>(QLatin1String(c.name)), c.widget);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        const QString caption = c.widget->property("text").toString();
        EXPECT_EQ(caption, c.caption);
    }
    EXPECT_TRUE(window.Label1->font().bold());
}

TEST_F(SetupWindowTest, CancelClosesTheWindow) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.Command2, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SetupWindowTest, SetupShowsHowTheRunEnded) {
    struct Case {
        const char* name = nullptr;
        bool systemFolder = false;
        bool files = false;
        SetupMessage expected;
    };
    const Case cases[] = {
        {"installed",
         true,
         true,
         {QStringLiteral("Kinorell was successfully installed!"), MessageIcon::Warning}},
        {"no system folder",
         false,
         true,
         {QStringLiteral("An error was encountered when trying to retreive the systemroot."),
          MessageIcon::None}},
        {"file missing",
         true,
         false,
         {QStringLiteral("Error! Please verify that the ocx file is in the same directory as "
                         "this program!"),
          MessageIcon::Critical}},
    };
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        platform.folder = c.systemFolder ? QStringLiteral("C:/WINDOWS/system32") : QString();
        platform.files.clear();
        if (c.files) {
            provideBothFiles();
        }
        QTest::mouseClick(window.Command1, Qt::LeftButton);
        while (!platform.running.isEmpty()) {
            EXPECT_TRUE(presenter.shown.isEmpty());
            platform.finishCommand();
        }
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown[0].text, c.expected.text);
        EXPECT_EQ(presenter.shown[0].icon, c.expected.icon);
        EXPECT_TRUE(window.isVisible()) << "the window stays open after every message";
    }
}

TEST_F(SetupWindowTest, SetupIsDisabledWhileTheCommandsRun) {
    provideBothFiles();
    window.show();
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    EXPECT_FALSE(window.Command1->isEnabled());
    QTest::mouseClick(window.Command1, Qt::LeftButton);
    EXPECT_EQ(platform.log.size(), 3) << "a second click started another run";

    while (!platform.running.isEmpty()) {
        platform.finishCommand();
    }
    EXPECT_TRUE(window.Command1->isEnabled());
    EXPECT_EQ(presenter.shown.size(), 1);
}

TEST(MessageBoxPresenterTest, OpensTheBoxWithoutWaitingForIt) {
    QWidget parent;
    parent.show();
    MessageBoxPresenter presenter(&parent);
    presenter.show(messageFor(Outcome::StepFailed)); // returns at once: no local event loop

    auto* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), messageFor(Outcome::StepFailed).text);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Kinorell"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);

    QPointer<QMessageBox> watch(box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); })) << "the box is not deleted";
}

} // namespace
} // namespace kinorell::setup
