#pragma once

#include <memory>

namespace kinorell::platform {

/// The speed keys and the Mark key, read system-wide so that they work while the game client has
/// the focus. Pause marks the recording: the game client gives it no use.
class KeyState {
public:
    enum class Key { PageUp, PageDown, Pause };

    virtual ~KeyState() = default;

    /// True when the key is down now or was pressed since the last call for that key.
    virtual bool pressed(Key key) = 0;
};

/// The system-wide key state of this platform; null where none can be had (for example on a
/// Linux desktop that is not X11), in which case the keys work only while Kinorell has the focus.
std::unique_ptr<KeyState> createSystemKeyState();

} // namespace kinorell::platform
