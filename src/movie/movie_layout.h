#pragma once

// The bytes of a movie file that the movie in memory, the file's reader and writer and the
// recording journal all lay out the same way: a 6-byte header (version, marker, packet count),
// then records of a 4-byte length, a 4-byte time and the data. Integers are little-endian.

#include <cstdint>

#include <QtGlobal>

namespace kinorell::movie_layout {

/// The second byte of every movie file.
inline constexpr char kMarker = 1;
/// The version byte, the marker and the packet count.
inline constexpr qint64 kHeaderSize = 6;
/// Where the packet count stands in the header.
inline constexpr qint64 kCountOffset = 2;

[[nodiscard]] inline std::int32_t int32At(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t u = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                            (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

inline void putInt32(char* p, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>((u >> 8) & 0xFF);
    p[2] = static_cast<char>((u >> 16) & 0xFF);
    p[3] = static_cast<char>((u >> 24) & 0xFF);
}

} // namespace kinorell::movie_layout
