#pragma once

#include <cstdint>
#include <functional>

namespace kinorell::test {

/// A millisecond tick count that moves only when the test says so.
struct FakeClock {
    std::uint32_t now = 0;

    void advance(std::uint32_t ms) { now += ms; }
    [[nodiscard]] std::function<std::uint32_t()> function() {
        return [this] {
            return now;
        };
    }
};

} // namespace kinorell::test
