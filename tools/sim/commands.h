#pragma once

// The commands of the kinorell-sim program. Each takes the program's arguments with the command's
// name taken out (element 0 is still the program), runs on the QCoreApplication that main() made,
// and returns the exit code.

#include <QStringList>

namespace kinorell::sim {

int runLoginServer(const QStringList& args);
int runGameServer(const QStringList& args);
int runClient(const QStringList& args);

} // namespace kinorell::sim
