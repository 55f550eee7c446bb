#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace kinorell {

/// Packets Kinorell sends into the game client to tell the player something there. Texts are
/// single-byte characters and go on the wire unchanged, without a terminator.

/// A status text message (type 0xB4, class 0x10): L + 4, B4, 10, L, text.
[[nodiscard]] QByteArray Tibia_WriteText(QByteArrayView message);

/// A message box of type 0x14: L + 3, 14, L, text. Empty when the text is over 256 bytes.
[[nodiscard]] QByteArray TibiaMsgBox(QByteArrayView message);

/// A message box of type 0x0A: L + 3, 0A, L, text. Empty when the text is over 256 bytes.
[[nodiscard]] QByteArray TibiaMsgBox2(QByteArrayView message);

} // namespace kinorell
