#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

namespace kinorell::setup {

/// How one run of the registration tool ended.
enum class CommandResult {
    NotStarted, ///< the tool (or what runs it) could not be started
    Failed,     ///< it ran but reported failure (non-zero exit code) or crashed
    Succeeded,
};

/// What the setup program needs of the operating system. Paths are in Qt's form ('/' separators);
/// each implementation converts them to what its system calls expect.
class SetupPlatform {
public:
    virtual ~SetupPlatform() = default;

    /// The folder the components are registered from, or an empty string when there is none.
    virtual QString systemFolder() = 0;

    /// Copies `from` to `to`, replacing a file already at `to`. False when nothing was copied.
    virtual bool copyReplacing(const QString& from, const QString& to) = 0;

    /// How the registration tool names the file at `path` (a Windows path, separators included).
    virtual QString toolPath(const QString& path) const = 0;

    /// Starts the registration tool with `arguments` as a new process without blocking. `done` is
    /// called exactly once, from the event loop, when the process has ended or could not start.
    virtual void startRegistrationTool(const QStringList& arguments,
                                       std::function<void(CommandResult)> done) = 0;
};

/// The implementation for the system the program was built for.
std::unique_ptr<SetupPlatform> createSystemPlatform();

} // namespace kinorell::setup
