#pragma once

#include <cstdint>

namespace kinorell {

/// The steady clock in milliseconds, as a tick count that wraps at 2^32 ms: every user of it takes
/// differences modulo 2^32. Code that needs the time takes this as a function, so tests can pass a
/// fake one.
[[nodiscard]] std::uint32_t steadyTickCount();

} // namespace kinorell
