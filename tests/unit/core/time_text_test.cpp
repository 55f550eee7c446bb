#include "core/time_text.h"

#include <gtest/gtest.h>

namespace kinorell {
namespace {

TEST(TimeText, TruncatesMinutesAndSeconds) {
    const struct {
        std::int32_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "0 mins and 0 secs."},
        {125'500, "2 mins and 5 secs."},
        {59'999, "0 mins and 59 secs."},
        {60'000, "1 mins and 0 secs."},
        {62 * 60'000 + 5'000, "62 mins and 5 secs."},
        {2'147'483'647, "35791 mins and 23 secs."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText(c.milliseconds).toStdString(), c.text) << c.milliseconds;
    }
}

} // namespace
} // namespace kinorell
