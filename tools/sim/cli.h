#pragma once

// What the kinorell-sim commands share on the command line: printing a line at once (tests read the
// output while the command runs) and reading a bounded number option.

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace kinorell::sim {

/// Prints `line` on standard output and flushes it.
void say(const QString& line);

/// Reads a command's options as every Kinorell program does: --help prints the help (exit code 0);
/// a wrong command line prints one line on standard error (exit code 2). Returns that exit code,
/// or -1 when the command is to run.
int parseOptions(QCommandLineParser& parser, const QStringList& args);

/// A number option, or `fallback` when absent. When present but not a number within [low, high],
/// says so, sets `ok` false and returns `fallback`.
int numberOption(const QCommandLineParser& parser, const QString& name, int fallback, int low,
                 int high, bool& ok);

} // namespace kinorell::sim
