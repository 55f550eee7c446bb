#pragma once

#include <QString>
#include <QStringList>

namespace kinorell::app {

/// What Kinorell's command line asks for.
struct CommandLine {
    /// False when the program ends at once (help, version, or a wrong command line).
    bool run = true;
    int exitCode = 0;
    /// --folder DIR: where the movies and the log go instead of the usual place; empty if not
    /// given.
    QString folder;
};

/// Reads the arguments (the program's path first). Prints the help, the version or a one-line
/// error itself; a wrong command line ends with exit code 2. Needs no application object, so
/// --help and --version work without a display.
[[nodiscard]] CommandLine readCommandLine(const QStringList& arguments);

} // namespace kinorell::app
