#pragma once

#include "movie/movie.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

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

/// Writes `movie` to `path` with a trailer that carries `facts` after its last record, as
/// Kinorell writes a movie it saves. False when the file cannot be written.
inline bool writeMovieWithFacts(const QString& path, const Movie& movie, const MovieFacts& facts) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(serializeMovie(movie) + encodeMovieTrailer(facts)) > 0;
}

/// The facts of a game of the 7.60 client (build 7) through login.example.org:7171 in the world
/// Antica; a test adds the character, the times and the counts it needs.
inline MovieFacts gameFacts() {
    MovieFacts facts;
    facts.clientBuild = 7;
    facts.clientVersion = "7.60";
    facts.loginHost = "login.example.org";
    facts.loginPort = 7171;
    facts.world = "Antica";
    return facts;
}

/// The facts of a movie recorded with client build `build` ("7.60" for 7), with `markers`.
inline MovieFacts factsOf(std::int16_t build, const QByteArray& version,
                          std::vector<MovieMarker> markers = {}) {
    MovieFacts facts;
    facts.clientBuild = build;
    facts.clientVersion = version;
    facts.markers = std::move(markers);
    facts.writtenBy = "0.9.0";
    return facts;
}

} // namespace kinorell::test
