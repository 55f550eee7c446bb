#include "platform/system_info.h"

#include <array>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kinorell::platform {

bool startSystemInformationTool() {
    // Known graphical system information tools, by preference. Only programs found on PATH are
    // started, by their full path and without arguments.
    static const std::array<QString, 3> kTools = {
        QStringLiteral("hardinfo"), QStringLiteral("hardinfo2"), QStringLiteral("kinfocenter")};
    for (const QString& tool : kTools) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (!path.isEmpty() && QProcess::startDetached(path, {})) {
            return true;
        }
    }
    return false;
}

} // namespace kinorell::platform
