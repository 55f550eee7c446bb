#include "player/playback_clock.h"

#include <algorithm>

namespace kinorell {

PlaybackClock::PlaybackClock(const Movie& movie)
    : m_movie(movie) {}

void PlaybackClock::restart() {
    m_index = 1;
    m_seeking = false;
    m_runningAhead = false;
    m_seekPacket = 0;
}

PlaybackClock::Step PlaybackClock::next(std::uint32_t now, qint64 unread) const {
    using Kind = Step::Kind;
    const std::int32_t count = m_movie.packetCount();
    if (m_index <= 1) {
        // The first packet goes whatever the speed, the pace or the client's backlog.
        return count == 0 ? Step{} : Step{.kind = Kind::Send, .packet = 1};
    }
    if (m_index > count) {
        return Step{};
    }
    if (m_seeking && m_index >= m_seekPacket) {
        return Step{.kind = Kind::SeekReached};
    }
    if (isRunningAhead()) {
        if (unread >= kSeekWriteBufferLimit) {
            return Step{.kind = Kind::WaitForReader};
        }
        return Step{.kind = Kind::Send, .packet = m_index};
    }
    if (m_speed <= 0) {
        return Step{.kind = Kind::Paused};
    }
    const std::int32_t time = m_movie.lngTime(m_index);
    if (time > moviePosition(now)) {
        // Due at the first whole millisecond at which the movie's clock has reached the packet:
        // never early. Worked out in 64 bits, as the times of a damaged movie may lie further
        // apart than the tick counter's range; at least 1, as the packet is not due yet.
        const std::int64_t offset = (time - m_anchorMovieTime + m_speed - 1) / m_speed;
        const std::uint32_t elapsed = now - m_anchorTick;
        const std::int64_t wait = offset - elapsed;
        return Step{
            .kind = Kind::Wait, .wakeAt = now + static_cast<std::uint32_t>(wait), .waitMs = wait};
    }
    return Step{.kind = Kind::Send, .packet = m_index};
}

void PlaybackClock::sent(std::uint32_t now) {
    if (m_index <= 1) {
        // Packet 2 goes with packet 1, whatever their times: the timeline starts at packet 2.
        const bool hasSecond = m_movie.packetCount() >= 2;
        m_anchorTick = now;
        m_anchorMovieTime = m_movie.lngTime(hasSecond ? 2 : 1);
        m_index = 2;
        return;
    }
    ++m_index;
}

void PlaybackClock::setSpeed(std::uint32_t now, int speed) {
    if (hasStarted()) {
        anchor(now);
    }
    m_speed = std::clamp(speed, 0, kMaxSpeed);
    m_runningAhead = false;
}

PlaybackClock::Seek PlaybackClock::seekTo(std::uint32_t now, int percent) {
    const int position = positionPercent();
    if (percent == position) {
        if (m_seeking) {
            endSeek(now);
        }
        return Seek::Here;
    }
    if (!m_seeking) {
        m_seeking = true;
        m_runningAhead = true;
    }
    // The first packet at which the movie stands at `percent` or more.
    m_seekPacket = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(percent) * m_movie.packetCount() + 99) / 100);
    if (percent < position) {
        // Back: the movie starts over. Packet 1 is the game's login with the whole map, so the
        // client's picture is rebuilt from it, and every packet after it follows up to the target.
        m_index = 1;
    }
    return Seek::Started;
}

void PlaybackClock::endSeek(std::uint32_t now) {
    // Anchored once, at the moment the caller read: a later reading of the clock would put the
    // anchor ahead of the moment the sending goes on from.
    if (hasStarted()) {
        anchor(now);
    }
    m_seeking = false;
    m_runningAhead = false;
}

int PlaybackClock::positionPercent() const {
    const std::int32_t count = m_movie.packetCount();
    if (count <= 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(m_index, 0, count) * 100 / count);
}

std::int32_t PlaybackClock::shownTime() const {
    const std::int32_t shown = std::clamp(m_index - 1, 1, std::max(m_movie.packetCount(), 1));
    return m_movie.lngTime(shown);
}

MovieProgress PlaybackClock::progress() const {
    MovieProgress result;
    result.packetCount = m_movie.packetCount();
    result.PlaybackIndex = m_index;
    if (m_index >= 0 && m_index <= result.packetCount) {
        result.indexTime = m_movie.lngTime(m_index);
    }
    result.lastTime = m_movie.lastTime();
    return result;
}

std::int64_t PlaybackClock::moviePosition(std::uint32_t now) const {
    if (isRunningAhead()) {
        // Running ahead keeps no timeline: the movie stands where its last sent packet was
        // recorded.
        return m_movie.lngTime(std::max(m_index - 1, 1));
    }
    if (m_speed <= 0) {
        return m_anchorMovieTime;
    }
    // Unsigned difference: the tick count may wrap between the anchor and now.
    const std::uint32_t elapsed = now - m_anchorTick;
    return m_anchorMovieTime + static_cast<std::int64_t>(elapsed) * m_speed;
}

void PlaybackClock::anchor(std::uint32_t now) {
    m_anchorMovieTime = moviePosition(now);
    m_anchorTick = now;
}

} // namespace kinorell
