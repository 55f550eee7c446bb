#include "sim/cli.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFileInfo>

namespace kinorell::sim {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int parseOptions(QCommandLineParser& parser, const QStringList& args) {
    const QString program = QFileInfo(args.value(0, QStringLiteral("kinorell-sim"))).fileName();
    if (!parser.parse(args)) {
        std::fputs(
            qPrintable(
                QStringLiteral("%1: %2 Try '%1 --help'.\n").arg(program, parser.errorText())),
            stderr);
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    return -1;
}

int numberOption(const QCommandLineParser& parser, const QString& name, int fallback, int low,
                 int high, bool& ok) {
    if (!parser.isSet(name)) {
        return fallback;
    }
    bool parsed = false;
    const int value = parser.value(name).toInt(&parsed);
    if (!parsed || value < low || value > high) {
        say(QStringLiteral("kinorell-sim: --%1 must be a number from %2 to %3")
                .arg(name)
                .arg(low)
                .arg(high));
        ok = false;
        return fallback;
    }
    return value;
}

} // namespace kinorell::sim
