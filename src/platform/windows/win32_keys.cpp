#include "platform/windows/win32_keys.h"

#include <windows.h>

namespace kinorell::platform::win32 {

bool asyncKeyPressed(int virtualKey) {
    const auto state = static_cast<unsigned short>(GetAsyncKeyState(virtualKey));
    return (state & 0x8000u) != 0 || (state & 0x0001u) != 0;
}

} // namespace kinorell::platform::win32
