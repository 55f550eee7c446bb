#pragma once

#include <QByteArray>

namespace kinorell::platform {

/// Called first in main(), before any regular expression is used.
///
/// With mingw-w64's runtime, a thread_local's destructor can run on storage that the runtime has
/// already freed when a thread ends. Qt keeps each thread's regular-expression JIT stack in such a
/// variable, so a worker thread that once matched a pattern could crash as it ended (seen as a
/// Kinorell.exe that never finished closing). Without the JIT, Qt never creates that variable; the
/// patterns matched here are short file names and lose nothing that can be measured.
inline void guardThreadExit() {
#ifdef Q_OS_WIN
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace kinorell::platform
