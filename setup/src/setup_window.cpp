#include "setup_window.h"

#include "installer.h"
#include "message_presenter.h"

#include <QLabel>
#include <QPushButton>

namespace kinorell::setup {

SetupWindow::SetupWindow(Installer& installer, MessagePresenter* presenter, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , Label1(new QLabel(QStringLiteral("Press the Setup button to register the Kinorell ocx "
                                       "controls. "),
                        this))
    , Command1(new QPushButton(QStringLiteral("Setup"), this))
    , Command2(new QPushButton(QStringLiteral("Cancel"), this)) {
    if (presenter == nullptr) {
        m_ownPresenter = std::make_unique<MessageBoxPresenter>(this);
        presenter = m_ownPresenter.get();
    }
    setWindowTitle(QStringLiteral("Kinorell Setup"));
    setFixedSize(312, 98);

    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(8, 16, 289, 33);

    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(8, 64, 81, 25);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(104, 64, 81, 25);

    connect(Command1, &QPushButton::clicked, &installer, &Installer::run);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    // A second run must not start while the commands of the first are still running.
    connect(&installer, &Installer::runningChanged, Command1,
            [this](bool running) { Command1->setEnabled(!running); });
    connect(&installer, &Installer::finished, this,
            [presenter](Outcome outcome) { presenter->show(messageFor(outcome)); });
}

SetupWindow::~SetupWindow() = default;

} // namespace kinorell::setup
