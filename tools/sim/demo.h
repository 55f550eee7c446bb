#pragma once

#include <QStringList>

namespace kinorell::sim {

/// The `demo` command of kinorell-sim (arguments as for the other commands, see commands.h).
int runDemo(const QStringList& args);

} // namespace kinorell::sim
