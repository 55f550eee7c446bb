// KinorellSetup: puts the two components that Kinorell's window loads into the system folder and
// registers them.
#include "installer.h"
#include "platform/setup_platform.h"
#include "setup_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto platform = kinorell::setup::createSystemPlatform();
    kinorell::setup::Installer installer(*platform, QCoreApplication::applicationDirPath());
    kinorell::setup::SetupWindow window(installer);
    window.show();
    return app.exec();
}
