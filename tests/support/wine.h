#pragma once

// Whether the tests run under Wine, which is not Windows in every respect: a test whose behaviour
// Wine cannot show skips itself there and says why. Wine's ntdll has wine_get_version; Windows'
// has not, and Linux has no ntdll at all.

#include <QLibrary>
#include <QString>

namespace kinorell::testing {

inline bool runningUnderWine() {
    return QLibrary::resolve(QStringLiteral("ntdll"), "wine_get_version") != nullptr;
}

} // namespace kinorell::testing
