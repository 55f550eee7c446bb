// The Windows system services of the setup program. Built only on Windows (chosen by CMake).
#include "platform/process_runner.h"
#include "platform/setup_platform.h"

#include <windows.h>

#include <QDir>
#include <QObject>
#include <QProcess>

namespace kinorell::setup {

namespace {

constexpr UINT kSystemFolderBufferSize = 100; // characters, the terminating zero included

class WindowsPlatform final : public SetupPlatform {
public:
    // The two controls are 32-bit programs, and so are those that load them. On 64-bit Windows
    // their system folder is the 32-bit one (SysWOW64), where a 32-bit setup's writes to
    // "system32" end up too; GetSystemWow64Directory names it, and fails on 32-bit Windows, whose
    // system folder is the only one.
    QString systemFolder() override {
        char buffer[kSystemFolderBufferSize] = {};
        UINT length = GetSystemWow64DirectoryA(buffer, kSystemFolderBufferSize);
        if (length == 0) {
            length = GetSystemDirectoryA(buffer, kSystemFolderBufferSize);
        }
        // A return of the buffer's size or more means the path did not fit and the buffer holds
        // no path at all; that is the same as no system folder.
        if (length == 0 || length >= kSystemFolderBufferSize || buffer[0] == '\0') {
            return {};
        }
        const auto end = static_cast<qsizetype>(qstrnlen(buffer, kSystemFolderBufferSize));
        return QDir::fromNativeSeparators(QString::fromLocal8Bit(buffer, end));
    }

    bool copyReplacing(const QString& from, const QString& to) override {
        const QByteArray source = QDir::toNativeSeparators(from).toLocal8Bit();
        const QByteArray target = QDir::toNativeSeparators(to).toLocal8Bit();
        return CopyFileA(source.constData(), target.constData(), FALSE) != 0;
    }

    QString toolPath(const QString& path) const override { return QDir::toNativeSeparators(path); }

    void startRegistrationTool(const QStringList& arguments,
                               std::function<void(CommandResult)> done) override {
        // The tool is named by its full path in the system folder: a bare "regsvr32" would be
        // looked for in the program's and the current folder first. The system folder's own is
        // the one for its controls (the 32-bit one in SysWOW64).
        const QString folder = systemFolder();
        if (folder.isEmpty()) {
            reportLater(&m_processes, done, CommandResult::NotStarted);
            return;
        }
        auto* process = new QProcess;
        process->setProgram(QDir::toNativeSeparators(folder + QStringLiteral("/regsvr32.exe")));
        process->setArguments(arguments);
        // A new window, minimized and with the focus, as the tool has always been started.
        process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            args->startupInfo->wShowWindow = static_cast<WORD>(SW_SHOWMINIMIZED);
        });
        runProcess(process, &m_processes, done);
    }

private:
    QObject m_processes; // parent of the running registration processes
};

} // namespace

std::unique_ptr<SetupPlatform> createSystemPlatform() {
    return std::make_unique<WindowsPlatform>();
}

} // namespace kinorell::setup
