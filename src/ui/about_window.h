#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kinorell {

class Prompter;

/// The About window: title, version, description and disclaimer, and a button that starts the
/// system's information tool. It deletes itself when closed, so the next opening loads it afresh.
class frmAbout : public QWidget {
    Q_OBJECT

public:
    /// `startSystemInfo` starts the system information tool and says whether it could;
    /// `dataFolder` is where this run keeps its movies and its log.
    frmAbout(Prompter& prompter, std::function<bool()> startSystemInfo,
             const QString& dataFolder = {}, QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblDataFolder = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

private:
    void StartSysInfo();

    Prompter& m_prompter;
    std::function<bool()> m_startSystemInfo;
};

/// The Help window: how to record and how to play a movie back. Its texts never change.
class frmHelp : public QWidget {
    Q_OBJECT

public:
    explicit frmHelp(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblInstructions = nullptr;
    QLabel* lblAdvice = nullptr;
    /// The commands the player can type in the game while a movie plays.
    QLabel* lblCommands = nullptr;
    /// The library window and the Mark key.
    QLabel* lblLibrary = nullptr;
};

} // namespace kinorell
