#pragma once

// What the kinorell-sim commands share on the command line: printing a line at once (tests read the
// output while the command runs) and reading a bounded number option.

#include <QString>

class QCommandLineParser;

namespace kinorell::sim {

/// Prints `line` on standard output and flushes it.
void say(const QString& line);

/// A number option, or `fallback` when absent. When present but not a number within [low, high],
/// says so, sets `ok` false and returns `fallback`.
int numberOption(const QCommandLineParser& parser, const QString& name, int fallback, int low,
                 int high, bool& ok);

} // namespace kinorell::sim
