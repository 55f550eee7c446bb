// kinorell-sim: the simulated peers of Kinorell as one program with a command per peer.

#include "core/version.h"
#include "sim/commands.h"
#include "sim/demo.h"
#include "sim/fake_client.h"
#include "sim/recorder.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Command {
    const char* name;
    const char* summary;
    std::function<int(const QStringList&)> run;
};

// One line per command; a new command is one more line here.
const Command kCommands[] = {
    {"login-server", "a login server whose character list points at the game server",
     kinorell::sim::runLoginServer},
    {"game-server", "a game server that plays a scripted game after a game-world login",
     kinorell::sim::runGameServer},
    {"client", "a scripted client: logs in, enters the game, prints what it receives",
     kinorell::sim::runClient},
    {"demo", "relays, records and plays back a short game through Kinorell, step by step",
     kinorell::sim::runDemo},
    {"fake-client", "a process taken for the game client: login hosts at the fixed addresses",
     kinorell::sim::runFakeClient},
    {"recorder", "Kinorell's engine without windows, recording until it is ended",
     kinorell::sim::runRecorder},
};

void printUsage(std::FILE* out) {
    std::fputs("Usage: kinorell-sim <command> [options]   (kinorell-sim <command> --help)\n\n"
               "Commands:\n",
               out);
    for (const Command& command : kCommands) {
        std::fprintf(out, "  %-14s %s\n", command.name, command.summary);
    }
    std::fputs("\nOptions:\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fputs("kinorell-sim: no command given. Try 'kinorell-sim --help'.\n", stderr);
        return 2;
    }
    if (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    if (args[1] == QLatin1String("--version") || args[1] == QLatin1String("-v")) {
        std::printf("kinorell-sim %s\n", kinorell::kVersionText);
        return 0;
    }
    const QString name = args.takeAt(1);
    args[0] += QLatin1Char(' ') + name; // so that a command's --help names it
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name)) {
            QCoreApplication::setApplicationName(QStringLiteral("kinorell-sim ") + name);
            return command.run(args);
        }
    }
    std::fprintf(stderr, "kinorell-sim: unknown command '%s'. Try 'kinorell-sim --help'.\n",
                 qPrintable(name));
    return 2;
}
