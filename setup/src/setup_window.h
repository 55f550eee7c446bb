#pragma once

#include <memory>

#include <QWidget>

class QLabel;
class QPushButton;

namespace kinorell::setup {

class Installer;
class MessagePresenter;

/// The one window of the setup program. It only forwards the buttons to the installer and shows
/// how each run ended.
class SetupWindow : public QWidget {
    Q_OBJECT

public:
    /// Without a `presenter` the window shows its messages in message boxes of its own.
    explicit SetupWindow(Installer& installer, MessagePresenter* presenter = nullptr,
                         QWidget* parent = nullptr);
    ~SetupWindow() override;

    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;

private:
    std::unique_ptr<MessagePresenter> m_ownPresenter;
};

} // namespace kinorell::setup
