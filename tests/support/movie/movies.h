#pragma once

#include "movie/movie.h"

#include <cstdint>
#include <initializer_list>

#include <QByteArray>
#include <QList>

namespace kinorell::test {

struct PacketSpec {
    std::int32_t time = 0;
    QByteArray data;
};

/// A movie of the given packets, in order: movieOf({{0, hex("01 00 AA")}, {250, "b"}}).
inline Movie movieOf(std::initializer_list<PacketSpec> packets) {
    Movie movie;
    for (const PacketSpec& packet : packets) {
        movie.append(packet.time, packet.data);
    }
    return movie;
}

/// The bytes of packet `index`, as a QByteArray for comparisons.
inline QByteArray dataOf(const Movie& movie, std::int32_t index) {
    return movie.packet(index).strData.toByteArray();
}

/// The bytes of every packet, in order.
inline QList<QByteArray> packetData(const Movie& movie) {
    QList<QByteArray> data;
    for (std::int32_t i = 1; i <= movie.packetCount(); ++i) {
        data.append(dataOf(movie, i));
    }
    return data;
}

} // namespace kinorell::test
