#pragma once

#include <QString>

class QFile;

namespace kinorell::platform {

/// Whether `path` is a regular file once links are followed (not a FIFO, device, socket or
/// folder). It only looks; nothing is opened.
[[nodiscard]] bool isRegularFile(const QString& path);

/// Opens `path` for reading into `file` (unbuffered), only if it is a regular file once links are
/// followed. A FIFO, a device or a socket is refused without waiting on it: opening a FIFO for
/// reading would otherwise block until something writes to it. On failure says why in `error`.
[[nodiscard]] bool openRegularFile(QFile& file, const QString& path, QString* error);

} // namespace kinorell::platform
