#include "ui/dialog_prompter.h"

#include <QInputDialog>
#include <QMessageBox>

namespace kinorell::ui {
namespace {

QMessageBox::Icon boxIcon(Prompter::Icon icon) {
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Error:
        return QMessageBox::Critical;
    case Prompter::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

DialogPrompter::DialogPrompter(QWidget* parent)
    : m_parent(parent) {}

void DialogPrompter::setParentWidget(QWidget* parent) {
    m_parent = parent;
}

void DialogPrompter::message(const QString& title, const QString& text, Icon icon,
                             std::function<void()> dismissed) {
    auto* box = new QMessageBox(boxIcon(icon), title, text, QMessageBox::Ok, m_parent);
    box->setObjectName(QStringLiteral("promptMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] {
        if (dismissed) {
            dismissed();
        }
    });
    box->open();
}

void DialogPrompter::askText(const QString& title, const QString& prompt,
                             std::function<void(const QString&)> answered) {
    auto* dialog = new QInputDialog(m_parent);
    dialog->setObjectName(QStringLiteral("promptText"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    QObject::connect(dialog, &QInputDialog::finished, dialog,
                     [dialog, answered = std::move(answered)](int result) {
                         if (answered) {
                             answered(result == QDialog::Accepted ? dialog->textValue()
                                                                  : QString());
                         }
                     });
    dialog->open();
}

} // namespace kinorell::ui
