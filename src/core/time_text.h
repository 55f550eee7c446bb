#pragma once

#include <cstdint>

#include <QString>

namespace kinorell {

/// A movie time as the status panel and the movie tool write it: whole minutes, " mins and ",
/// whole seconds within the minute, " secs.", both truncated ("2 mins and 5 secs." for 125,500 ms).
/// A negative time, which only an odd movie file holds, is truncated towards zero in the same way.
[[nodiscard]] QString timeText(std::int32_t milliseconds);

} // namespace kinorell
