#pragma once

#include <initializer_list>

#include <QByteArrayView>
#include <QString>

namespace kinorell {

/// The plain-text log of one run: "Kinorell.log" in the program's folder. Every append opens the
/// file, writes its lines each ended by CR LF, and closes it again, so the file can be read or
/// copied at any time. Failures are ignored: logging never stops the program.
class Log {
public:
    static constexpr char kFileName[] = "Kinorell.log";

    /// A log in `folder`.
    explicit Log(const QString& folder);

    /// Deletes the file, as every start does before its first line.
    void remove() const;

    /// Appends the lines in order, together. Bytes are written unchanged, zero bytes and line
    /// breaks included.
    void append(std::initializer_list<QByteArrayView> lines) const;
    void append(QByteArrayView line) const { append({line}); }

    [[nodiscard]] const QString& filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace kinorell
