#include "platform/parent_console.h"

#include <windows.h>
#include <cstdio>

namespace kinorell::platform {

namespace {

bool leadsSomewhere(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

ParentConsole::ParentConsole() {
    if (leadsSomewhere(STD_OUTPUT_HANDLE) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    m_attached = true;
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stdout);
    freopen_s(&reopened, "CONOUT$", "w", stderr);
}

ParentConsole::~ParentConsole() {
    if (m_attached) {
        std::fflush(stdout);
        std::fflush(stderr);
        FreeConsole();
    }
}

} // namespace kinorell::platform
