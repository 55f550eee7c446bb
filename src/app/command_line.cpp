#include "app/command_line.h"

#include "core/version.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QFile>

namespace kinorell::app {
namespace {

enum ExitCode { kOk = 0, kUsage = 2 };

void print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
    std::fflush(out);
}

} // namespace

CommandLine readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Records games of the game client into .rec movies and plays them back "
                       "into the client.\n"
                       "Movies and Kinorell.log are kept in the program's folder when it can be "
                       "written, otherwise in the user's data folder."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption folder(
        QStringLiteral("folder"),
        QStringLiteral("Keep the movies and Kinorell.log in <DIR> (created when missing)."),
        QStringLiteral("DIR"));
    parser.addOptions({help, version, folder});

    CommandLine result;
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString what = parser.positionalArguments().isEmpty()
                                 ? parser.errorText()
                                 : QStringLiteral("Unexpected argument '%1'.")
                                       .arg(parser.positionalArguments().constFirst());
        print(stderr, QStringLiteral("kinorell: %1 Try 'kinorell --help'.\n").arg(what));
        return {false, kUsage, {}};
    }
    if (parser.isSet(help)) {
        // Without an application object the parser does not know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("kinorell"));
        print(stdout, text);
        return {false, kOk, {}};
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("Kinorell %1\n").arg(QString::fromLatin1(kVersionText)));
        return {false, kOk, {}};
    }
    result.folder = parser.value(folder);
    return result;
}

} // namespace kinorell::app
