// The Qt-facing side of the Windows key state: a thin wrapper over win32_keys.h.
#include "platform/key_state.h"
#include "platform/windows/win32_keys.h"

namespace kinorell::platform {

namespace {

class WindowsKeyState : public KeyState {
public:
    bool pressed(Key key) override {
        return win32::asyncKeyPressed(key == Key::PageUp ? win32::kVirtualKeyPageUp
                                                         : win32::kVirtualKeyPageDown);
    }
};

} // namespace

std::unique_ptr<KeyState> createSystemKeyState() {
    return std::make_unique<WindowsKeyState>();
}

} // namespace kinorell::platform
