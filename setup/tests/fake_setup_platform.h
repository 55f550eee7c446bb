#pragma once

#include "platform/setup_platform.h"

#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kinorell::setup {

/// A platform in memory: files are names in a set, every copy and command is written to `log`,
/// and started commands stay running until the test ends them with finishCommand().
class FakeSetupPlatform final : public SetupPlatform {
public:
    QString folder = QStringLiteral("C:/WINDOWS/system32");
    QSet<QString> files;
    QStringList log;
    QList<std::function<void(CommandResult)>> running;

    QString systemFolder() override { return folder; }

    bool copyReplacing(const QString& from, const QString& to) override {
        if (!files.contains(from)) {
            return false;
        }
        files.insert(to);
        log << QStringLiteral("copy %1 -> %2").arg(from, to);
        return true;
    }

    QString toolPath(const QString& path) const override {
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    void startRegistrationTool(const QStringList& arguments,
                               std::function<void(CommandResult)> done) override {
        log << QStringLiteral("regsvr32 ") + arguments.join(QLatin1Char(' '));
        running.append(std::move(done));
    }

    /// Ends the oldest running command with `result`.
    void finishCommand(CommandResult result = CommandResult::Succeeded) {
        running.takeFirst()(result);
    }
};

} // namespace kinorell::setup
