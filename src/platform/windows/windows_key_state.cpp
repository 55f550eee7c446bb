// The Qt-facing side of the Windows key state: a thin wrapper over win32_keys.h.
#include "platform/key_state.h"
#include "platform/windows/win32_keys.h"

namespace kinorell::platform {

namespace {

class WindowsKeyState : public KeyState {
public:
    bool pressed(Key key) override {
        switch (key) {
        case Key::PageUp:
            return win32::asyncKeyPressed(win32::kVirtualKeyPageUp);
        case Key::PageDown:
            return win32::asyncKeyPressed(win32::kVirtualKeyPageDown);
        case Key::Pause:
            return win32::asyncKeyPressed(win32::kVirtualKeyPause);
        }
        return false;
    }
};

} // namespace

std::unique_ptr<KeyState> createSystemKeyState() {
    return std::make_unique<WindowsKeyState>();
}

} // namespace kinorell::platform
