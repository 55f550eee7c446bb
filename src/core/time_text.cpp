#include "core/time_text.h"

namespace kinorell {

QString timeText(std::int32_t milliseconds) {
    const std::int32_t seconds = milliseconds / 1000;
    return QStringLiteral("%1 mins and %2 secs.").arg(seconds / 60).arg(seconds % 60);
}

} // namespace kinorell
