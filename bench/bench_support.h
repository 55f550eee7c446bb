#pragma once

// What every benchmark that writes files shares: how it gives up, and the folder it writes in.

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace kinorell::bench {

/// Ends the benchmark with exit code 1 and says why on stderr, named by the program.
[[noreturn]] inline void giveUp(const char* why) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), why);
    std::exit(1);
}

/// The --folder option of a benchmark: where it writes `what`.
inline QCommandLineOption folderOption(const char* what) {
    return {QStringLiteral("folder"),
            QStringLiteral("Where the %1 are written.").arg(QLatin1String(what)),
            QStringLiteral("path")};
}

/// The folder a benchmark writes in: the --folder given (made when missing), or else a fresh one
/// beside the program, so that the disk measured is the build's and not a tmpfs /tmp. A fresh
/// folder goes with this object.
class ScratchFolder {
public:
    explicit ScratchFolder(const QCommandLineParser& parser)
        : m_path(parser.value(QStringLiteral("folder"))) {
        if (!m_path.isEmpty()) {
            if (!QDir().mkpath(m_path)) {
                giveUp("cannot make the folder");
            }
            return;
        }
        m_temporary.emplace(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            QCoreApplication::applicationName() + QStringLiteral("-XXXXXX"));
        if (!m_temporary->isValid()) {
            giveUp("no temporary folder");
        }
        m_path = m_temporary->path();
    }

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    std::optional<QTemporaryDir> m_temporary;
    QString m_path;
};

} // namespace kinorell::bench
