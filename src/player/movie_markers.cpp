#include "player/movie_markers.h"

#include "player/playback_command.h"

#include <algorithm>

namespace kinorell {

std::vector<MarkerStop> markerStops(const Movie& movie, std::vector<MovieMarker> markers) {
    std::stable_sort(markers.begin(), markers.end(),
                     [](const MovieMarker& a, const MovieMarker& b) { return a.time < b.time; });
    std::vector<MarkerStop> stops;
    stops.reserve(markers.size());
    const std::int32_t count = movie.packetCount();
    std::size_t next = 0;
    // Walking the packets in order costs a step each. A marker's packet never comes before the one
    // of the marker before it, even in a movie whose times do not rise.
    for (std::int32_t i = 1; i <= count && next < markers.size(); ++i) {
        const std::int32_t time = movie.lngTime(i);
        while (next < markers.size() && markers[next].time <= time) {
            stops.push_back({std::move(markers[next]), i});
            ++next;
        }
    }
    for (; next < markers.size(); ++next) {
        stops.push_back({std::move(markers[next]), count + 1});
    }
    return stops;
}

std::optional<std::size_t> nextStop(const std::vector<MarkerStop>& stops, std::int32_t nextPacket) {
    const auto found = std::find_if(stops.begin(), stops.end(), [nextPacket](const MarkerStop& s) {
        return s.packet > nextPacket;
    });
    if (found == stops.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - stops.begin());
}

std::optional<std::size_t> previousStop(const std::vector<MarkerStop>& stops,
                                        std::int32_t nextPacket) {
    const auto found =
        std::find_if(stops.rbegin(), stops.rend(),
                     [nextPacket](const MarkerStop& s) { return s.packet < nextPacket; });
    if (found == stops.rend()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(stops.rend() - found - 1);
}

QList<QByteArray> markerListLines(const std::vector<MarkerStop>& stops) {
    QList<QByteArray> lines;
    QByteArray line = "Markers:";
    bool lineHasMarker = false;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QByteArray entry = QByteArray::number(static_cast<qulonglong>(i) + 1) + ". " +
                           clockText(stops[i].marker.time);
        if (!stops[i].marker.label.isEmpty()) {
            entry += ' ' + stops[i].marker.label;
        }
        if (lineHasMarker && line.size() + 2 + entry.size() > kMarkerLineLength) {
            lines.append(line + ',');
            line.clear();
            lineHasMarker = false;
        }
        if (lineHasMarker) {
            line += ", ";
        } else if (!line.isEmpty()) {
            line += ' ';
        }
        line += entry;
        lineHasMarker = true;
    }
    lines.append(line);
    return lines;
}

} // namespace kinorell
