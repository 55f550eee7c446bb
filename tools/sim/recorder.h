#pragma once

#include <QStringList>

namespace kinorell::sim {

/// The `recorder` command of kinorell-sim (arguments as for the other commands, see commands.h).
int runRecorder(const QStringList& args);

} // namespace kinorell::sim
