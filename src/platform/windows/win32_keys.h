#pragma once

// The system-wide key state on Windows, in plain Win32 (see win32_client.h for why).

namespace kinorell::platform::win32 {

inline constexpr int kVirtualKeyPageUp = 0x21;
inline constexpr int kVirtualKeyPageDown = 0x22;
inline constexpr int kVirtualKeyPause = 0x13;

/// True when the key is down now (high bit of GetAsyncKeyState) or was pressed since the last
/// query (low bit), whichever window has the focus.
[[nodiscard]] bool asyncKeyPressed(int virtualKey);

} // namespace kinorell::platform::win32
