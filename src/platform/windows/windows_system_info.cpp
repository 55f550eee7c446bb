// The Qt-facing side of the Windows system information tool: a thin wrapper over
// win32_system_info.h.
#include "platform/system_info.h"
#include "platform/windows/win32_system_info.h"

namespace kinorell::platform {

bool startSystemInformationTool() {
    const auto tool = win32::findSystemInformationTool();
    return tool && win32::startProgram(*tool);
}

} // namespace kinorell::platform
