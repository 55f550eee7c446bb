#include "message_presenter.h"

#include <QMessageBox>

namespace kinorell::setup {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxPresenter::show(const SetupMessage& message) {
    auto* box = new QMessageBox(boxIcon(message.icon), QStringLiteral("Kinorell"), message.text,
                                QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace kinorell::setup
