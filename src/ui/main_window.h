#pragma once

// The main window's controls keep the names users' scripts, screenshots and guides know them by.
// What each one is:
//
// | Name               | Role                                                                   |
// |--------------------|------------------------------------------------------------------------|
// | frmReelstow        | the main window "Kinorell"                                             |
// | frmOptions         | the Options window                                                     |
// | frmAbout, frmHelp  | the About and Help windows                                             |
// | Command1           | "Activate": attach to the client and redirect its login hosts          |
// | Command2           | "Record" / "Stop Recording"                                            |
// | Command3           | "Play" / "Stop": playback mode on and off                              |
// | Command4           | "Go" / "Stop": start or stop the fast forward to Text3's percentage    |
// | Label1, Text1      | "Save file as:" and the movie's file name                              |
// | Frame1             | the "Status" box                                                       |
// | Label2, Label3     | "Recording:" and "Playing:" lines of the status                        |
// | Label4, Label5     | "Current Time:" and "Total Time:" of the movie                         |
// | Label7             | "Memory Injection:": whether the client is redirected                  |
// | Label8, Slider1    | "Speed 0-20:" and the speed slider                                     |
// | Label9, Text3,     | "Fast forward to:", the percentage, "percent."                         |
// |   Label10          |                                                                        |
// | Shape1, Shape2     | the progress bar's frame and its filled part                           |
// | Label6             | the progress bar's percentage text                                     |
// | Timer2             | the status refresh, every 500 ms                                       |
// | Timer3             | the poll of the speed keys (Page Up, Page Down), every 50 ms           |
// | mnuOptions,        | the menu bar's "Options", "Help" and "About" entries                   |
// |   mnuHelp, mnuAbout|                                                                        |

#include "core/status_text.h"
#include "platform/key_state.h"

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace kinorell {

class Engine;
class Prompter;
class frmAbout;
class frmHelp;
class frmOptions;

/// The main window "Kinorell": a thin view over the engine. Its buttons and boxes forward to the
/// engine, its captions follow the engine's state, and its status panel draws what statusTexts()
/// computes from the record. Closing it runs the engine's shut-down; the program then ends.
class frmReelstow : public QMainWindow {
    Q_OBJECT

public:
    /// `keys` is the system-wide key state, or null where the platform has none: the speed keys
    /// then work while a Kinorell window has the focus. `startSystemInfo` is the About window's
    /// system information tool.
    frmReelstow(Engine& engine, Prompter& prompter, std::unique_ptr<platform::KeyState> keys,
                std::function<bool()> startSystemInfo, QWidget* parent = nullptr);
    ~frmReelstow() override;

    /// The status refresh that Timer2 runs every 500 ms.
    void refreshStatus();
    /// Draws `texts` on the status panel.
    void showStatus(const StatusTexts& texts);
    /// The speed keys that Timer3 polls every 50 ms: Page Up raises the slider, Page Down lowers
    /// it.
    void pollSpeedKeys();

    /// The secondary windows while they are open, else null.
    [[nodiscard]] frmOptions* optionsWindow() const;
    [[nodiscard]] frmAbout* aboutWindow() const;
    [[nodiscard]] frmHelp* helpWindow() const;

    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QSlider* Slider1 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label10 = nullptr;
    QPushButton* Command4 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QLabel* Label6 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectEngine();
    /// Sets the captions and enabled states that follow the engine's modes.
    void syncControls();
    void setLabelText(QLabel* label, const QString& text);
    void showOptions();
    void showHelp();
    void showAbout();

    Engine& m_engine;
    Prompter& m_prompter;
    std::unique_ptr<platform::KeyState> m_keys;
    std::function<bool()> m_startSystemInfo;
    QPointer<frmOptions> m_options;
    QPointer<frmAbout> m_about;
    QPointer<frmHelp> m_help;
};

} // namespace kinorell
