#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QLabel;
class QPushButton;

namespace kinorell {

class Engine;

/// The Options window: the login server (one of five, or another server at a host and port of the
/// user's own), the debug log, the VIP-list filter and the names blanked in recordings. It fills
/// itself from the engine's settings each time it is created; "Ok" applies the login server and the
/// two switches, "Cancel" and the close box do not; the list of names changes at once. It deletes
/// itself when closed, so the next opening starts afresh.
class frmOptions : public QWidget {
    Q_OBJECT

public:
    explicit frmOptions(Engine& engine, QWidget* parent = nullptr);

    /// The five login servers, then "Other server:".
    QListWidget* List1 = nullptr;
    /// The other server's host name or address, and its port.
    QLineEdit* txtServerHost = nullptr;
    QLabel* lblServerPort = nullptr;
    QLineEdit* txtServerPort = nullptr;
    QCheckBox* chkDebugMode = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Command5 = nullptr;
    QListWidget* List2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    void fillFromSettings();
    /// The login server list and the other server's boxes, from the engine's settings.
    void showLoginServer();
    void apply();
    void addName();
    void clearNames();

    Engine& m_engine;
};

} // namespace kinorell
