#pragma once

#include <QByteArray>

namespace kinorell {

/// Cuts the player's VIP list out of the server's first game message, in place, and lowers the
/// message's length field (the block's first two bytes) by the bytes removed. Returns `a`.
///
/// The list starts at the first 0xD2 at offset 400 or later that has the skills message's 0xA1
/// eight bytes before it, or that starts a run of well-formed entries (0xD2, 4 bytes, a 2-byte
/// name length of 1 to 30, that many printable bytes, a status byte of 0, 1 or 2) ending exactly
/// where the first message ends. From there, entries of n + 8 bytes (n = the byte five places on)
/// are removed while one starts there. An entry that runs past the end of the block or of the first
/// message stops the removal and everything from it on stays as it was. Blocks of 400 bytes or
/// fewer, and blocks without a list, come back unchanged.
QByteArray& BlockVIP(QByteArray& a);

} // namespace kinorell
