#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kinorell {

struct State;

/// The Options window: the login server, the debug log, the VIP-list filter and the names blanked
/// in recordings. It fills itself from the record each time it is created; "Ok" applies the three
/// settings, "Cancel" and the close box do not; the list of names changes at once. It deletes
/// itself when closed, so the next opening starts afresh from the record.
class frmOptions : public QWidget {
    Q_OBJECT

public:
    explicit frmOptions(State& state, QWidget* parent = nullptr);

    QListWidget* List1 = nullptr;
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
    void fillFromRecord();
    void apply();
    void addName();
    void clearNames();

    State& m_state;
};

} // namespace kinorell
