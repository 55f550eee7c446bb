#pragma once

#include <string_view>

#include <QByteArray>

namespace kinorell::test {

/// Bytes written as hexadecimal pairs, with blanks allowed between them: hex("07 00 B4").
inline QByteArray hex(std::string_view text) {
    return QByteArray::fromHex(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

/// The hexadecimal form of bytes, pairs separated by blanks, for readable failure messages.
inline std::string toHex(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper().toStdString();
}

} // namespace kinorell::test
