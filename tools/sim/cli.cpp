#include "sim/cli.h"

#include <cstdio>

#include <QCommandLineParser>

namespace kinorell::sim {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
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
