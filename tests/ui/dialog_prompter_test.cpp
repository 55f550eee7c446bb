// The prompter of the windows: its boxes open without blocking, and the answer comes later through
// the callback, when the user closes them.

#include "ui/dialog_prompter.h"

#include <optional>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

template <typename Box>
Box* openBox(QWidget& parent, const char* name) {
    Box* box = parent.findChild<Box*>(QString::fromLatin1(name));
    return box != nullptr && box->isVisible() ? box : nullptr;
}

TEST(DialogPrompter, MessageReturnsAtOnceAndReportsTheDismissal) {
    QWidget parent;
    parent.show();
    ui::DialogPrompter prompter(&parent);
    int dismissed = 0;
    prompter.message(QStringLiteral("Kinorell"),
                     QStringLiteral("An error occured when writing to the process!"),
                     Prompter::Icon::Error, [&] { ++dismissed; });

    auto* box = openBox<QMessageBox>(parent, "promptMessage");
    ASSERT_NE(box, nullptr) << "shown, and the call has returned";
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Kinorell"));
    EXPECT_EQ(box->text(), QStringLiteral("An error occured when writing to the process!"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(dismissed, 0);

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}

TEST(DialogPrompter, AskTextAnswersWithTheTextOrEmptyOnCancel) {
    for (const bool accept : {true, false}) {
        QWidget parent;
        parent.show();
        ui::DialogPrompter prompter(&parent);
        std::optional<QString> answer;
        prompter.askText(QStringLiteral("Save as"), QStringLiteral("Save file as"),
                         [&](const QString& text) { answer = text; });

        auto* dialog = openBox<QInputDialog>(parent, "promptText");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save as"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Save file as"));
        EXPECT_TRUE(dialog->textValue().isEmpty()) << "no default answer";
        EXPECT_FALSE(answer.has_value());

        QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("duel"));
        if (accept) {
            dialog->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, accept ? QStringLiteral("duel") : QString()) << accept;
    }
}

} // namespace
} // namespace kinorell::test
