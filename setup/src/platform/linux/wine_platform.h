#pragma once

#include "platform/setup_platform.h"

#include <QObject>
#include <QProcessEnvironment>

namespace kinorell::setup {

/// The components are Windows controls, used by Windows programs that run under Wine here; so they
/// go into the Wine prefix's system folder and are registered by Wine's own registration tool.
/// The prefix is the one WINEPREFIX names, else ~/.wine, read from `environment`.
class WinePlatform final : public SetupPlatform {
public:
    explicit WinePlatform(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    QString systemFolder() override;
    bool copyReplacing(const QString& from, const QString& to) override;
    QString toolPath(const QString& path) const override;
    void startRegistrationTool(const QStringList& arguments,
                               std::function<void(CommandResult)> done) override;

    /// The Wine prefix in use, whether or not it exists.
    QString prefix() const { return m_prefix; }

private:
    QProcessEnvironment m_environment;
    QString m_prefix;
    QObject m_processes; // parent of the running registration processes
};

} // namespace kinorell::setup
