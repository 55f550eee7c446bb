#include "platform/process_runner.h"

#include <memory>

#include <QObject>
#include <QProcess>

namespace kinorell::setup {

void runProcess(QProcess* process, QObject* owner, const std::function<void(CommandResult)>& done) {
    process->setParent(owner);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    // A crash raises both errorOccurred and finished; a failed start raises only errorOccurred.
    // The shared flag makes sure the caller hears of the process once.
    auto reported = std::make_shared<bool>(false);
    auto report = [process, owner, reported, done](CommandResult result) {
        if (*reported) {
            return;
        }
        *reported = true;
        process->deleteLater();
        // A failed start may be signalled from inside start(); the caller must never be re-entered.
        reportLater(owner, done, result);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [report](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart) {
                             report(CommandResult::NotStarted);
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [report](int exitCode, QProcess::ExitStatus status) {
                         const bool ok = status == QProcess::NormalExit && exitCode == 0;
                         report(ok ? CommandResult::Succeeded : CommandResult::Failed);
                     });
    process->start();
}

void reportLater(QObject* owner, const std::function<void(CommandResult)>& done,
                 CommandResult result) {
    QMetaObject::invokeMethod(
        owner, [done, result] { done(result); }, Qt::QueuedConnection);
}

} // namespace kinorell::setup
