#pragma once

#include <QByteArray>

namespace kinorell {

/// Cuts the player's VIP list out of the server's first game message, in place, and lowers the
/// message's length field by the bytes removed. Returns `a`.
QByteArray& BlockVIP(QByteArray& a);

} // namespace kinorell
