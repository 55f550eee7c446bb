#include "installer.h"

#include <QPointer>

namespace kinorell::setup {

namespace {

QString component(const QString& folder, const char* name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// The commands name the files with a lower-case extension; the systems they run on do not tell
// the spellings apart.
QString commandSpelling(const char* name) {
    QString spelling = QLatin1String(name);
    return spelling.left(spelling.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".ocx");
}

} // namespace

SetupMessage messageFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Installed:
        return {QStringLiteral("Kinorell was successfully installed!"), MessageIcon::Warning};
    case Outcome::NoSystemFolder:
        return {QStringLiteral("An error was encountered when trying to retreive the systemroot."),
                MessageIcon::None};
    case Outcome::StepFailed:
        break;
    }
    return {QStringLiteral(
                "Error! Please verify that the ocx file is in the same directory as this program!"),
            MessageIcon::Critical};
}

Installer::Installer(SetupPlatform& platform, QString programFolder, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_programFolder(std::move(programFolder)) {}

void Installer::run() {
    if (m_running) {
        return;
    }
    const QString systemFolder = m_platform.systemFolder();
    if (systemFolder.isEmpty()) {
        Q_EMIT finished(Outcome::NoSystemFolder);
        return;
    }
    for (const char* name : {kSocketComponent, kSliderComponent}) {
        if (!m_platform.copyReplacing(component(m_programFolder, name),
                                      component(systemFolder, name))) {
            Q_EMIT finished(Outcome::StepFailed);
            return;
        }
    }

    // Unregistering names the copy just made by its full path, not by the tool's search order,
    // so it can only ever touch the file that is registered next.
    const QString u = QStringLiteral("/u");
    const QString s = QStringLiteral("/s");
    auto copyOf = [&](const char* name) {
        return m_platform.toolPath(systemFolder + QLatin1Char('/') + commandSpelling(name));
    };
    // An unregistering fails when the file was never registered, which is the normal case on a
    // first installation; only the registering decides whether the installation worked.
    m_pending = {
        {{u, s, copyOf(kSocketComponent)}, false},
        {{u, s, copyOf(kSliderComponent)}, false},
        {{s, copyOf(kSocketComponent)}, true},
        {{s, copyOf(kSliderComponent)}, true},
    };
    m_running = true;
    Q_EMIT runningChanged(true);
    startNextCommand();
}

void Installer::startNextCommand() {
    if (m_pending.isEmpty()) {
        end(Outcome::Installed);
        return;
    }
    const Command command = m_pending.takeFirst();
    QPointer<Installer> self(this);
    m_platform.startRegistrationTool(
        command.arguments, [self, mustSucceed = command.mustSucceed](CommandResult result) {
            // The platform may outlive this object and report a process it ended on shutdown.
            if (self) {
                self->commandEnded(result, mustSucceed);
            }
        });
}

void Installer::commandEnded(CommandResult result, bool mustSucceed) {
    if (result == CommandResult::NotStarted ||
        (mustSucceed && result != CommandResult::Succeeded)) {
        end(Outcome::StepFailed);
        return;
    }
    startNextCommand();
}

void Installer::end(Outcome outcome) {
    m_pending.clear();
    m_running = false;
    Q_EMIT runningChanged(false);
    Q_EMIT finished(outcome);
}

} // namespace kinorell::setup
