#pragma once

#include "platform/setup_platform.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kinorell::setup {

/// The two component files, as named in the program's folder and in the system folder.
inline constexpr char kSocketComponent[] = "MSWINSCK.OCX";
inline constexpr char kSliderComponent[] = "DMSlider.OCX";

/// How a run of the installation ended.
enum class Outcome {
    Installed,      ///< both files copied and registered
    NoSystemFolder, ///< nothing done: the system folder is unknown
    StepFailed,     ///< a copy or a registration failed; later steps were skipped
};

enum class MessageIcon { None, Warning, Critical };

/// What the user is told at the end of a run.
struct SetupMessage {
    QString text;
    MessageIcon icon = MessageIcon::None;
};

SetupMessage messageFor(Outcome outcome);

/// Copies the two components from the program's folder into the system folder and has the
/// registration tool unregister and register them. The four commands run strictly one after the
/// other, each started when the one before has ended, so an unregistering can never overtake the
/// registering of the same file. Nothing here blocks: the run continues from the platform's
/// completion callbacks.
class Installer : public QObject {
    Q_OBJECT

public:
    Installer(SetupPlatform& platform, QString programFolder, QObject* parent = nullptr);

    /// Starts a run. Ignored while a run is in progress.
    void run();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void runningChanged(bool running);
    void finished(kinorell::setup::Outcome outcome);

private:
    struct Command {
        QStringList arguments;
        bool mustSucceed = false;
    };

    void startNextCommand();
    void commandEnded(CommandResult result, bool mustSucceed);
    void end(Outcome outcome);

    SetupPlatform& m_platform;
    QString m_programFolder;
    QList<Command> m_pending;
    bool m_running = false;
};

} // namespace kinorell::setup
