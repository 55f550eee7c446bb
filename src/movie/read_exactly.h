#pragma once

// Shared by the movie module's readers; not part of its interface.

#include <QIODevice>
#include <QString>

namespace kinorell::movie_reading {

/// Reads exactly `size` bytes of `in` into `buffer`, telling a device error apart from a stream
/// that ends before the size it was said to have; `unread` is how much of that size was still to
/// come. On failure says why in `reason`.
inline bool readExactly(QIODevice& in, char* buffer, qint64 size, qint64 unread, QString* reason) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in.read(buffer + done, size - done);
        if (got < 0) {
            *reason = QStringLiteral("could not read the file: %1").arg(in.errorString());
            return false;
        }
        if (got == 0) {
            *reason = QStringLiteral("the file ended %1 bytes earlier than its size said")
                          .arg(unread - done);
            return false;
        }
        done += got;
    }
    return true;
}

} // namespace kinorell::movie_reading
