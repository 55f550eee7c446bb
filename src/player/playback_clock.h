#pragma once

#include "core/status_text.h"
#include "movie/movie.h"

#include <cstdint>

#include <QtGlobal>

namespace kinorell {

/// The fastest a movie plays: the slider's top value.
inline constexpr int kMaxSpeed = 20;

/// While a seek runs ahead, the client may hold at most this many bytes it has not read yet.
inline constexpr qint64 kSeekWriteBufferLimit = qint64{64} * 1024;

/// The timeline of a movie being played: which packet goes next, how fast the movie runs (0
/// pauses), and where a seek is going. It keeps no timer and sends nothing: told the moment (a
/// millisecond tick count, which wraps at 2^32), it says what is due and when to look again, and
/// the player does it.
///
/// Packet 1 goes first, whatever the speed, and packet 2 goes with it: the timeline is anchored so
/// that packet 2 is due at that moment. From there a packet is due when the movie's own clock,
/// running at the speed from the last anchor, reaches the packet's time; counting from the anchor
/// rather than from the last send keeps the timer's lateness from adding up. A speed change, a
/// pause and the end of a seek re-anchor the timeline where the movie stands at that moment.
///
/// A seek runs to a percentage of the movie: ahead from here, or, for a place already passed,
/// from packet 1 again. It sends every packet on the way as fast as the client reads, until a
/// speed is set, which it then keeps to the target. No packet is ever skipped.
class PlaybackClock {
public:
    /// What is to be done at a given moment.
    struct Step {
        enum class Kind {
            Send,          ///< send packet `packet` now, call sent(), and ask again
            Wait,          ///< nothing is due before `wakeAt`, `waitMs` from now
            WaitForReader, ///< a seek runs ahead: ask again once the client has read some
            Paused,        ///< the speed is 0: ask again when it changes
            SeekReached,   ///< the seek is at its target: call endSeek() and ask again
            End,           ///< every packet has gone
        };
        Kind kind = Kind::End;
        std::int32_t packet = 0;
        std::uint32_t wakeAt = 0;
        std::int64_t waitMs = 0;
    };

    /// How a call of seekTo() went.
    enum class Seek {
        Started, ///< a seek runs to the target (or a running one was redirected there)
        Here,    ///< the movie is at the target already: nothing changed, and a running seek ended
    };

    /// The clock plays `movie`, which outlives it. The packets may change while the clock stands
    /// at the start (before a movie, after one); while it runs they are the movie's.
    explicit PlaybackClock(const Movie& movie);

    /// Back to the start of the movie with nothing sent: packet 1 is next. A seek ends; the speed
    /// stays.
    void restart();

    /// What is due at `now`, while the client has `unread` bytes it has not read yet.
    [[nodiscard]] Step next(std::uint32_t now, qint64 unread) const;
    /// The packet that next() offered has been sent at `now`.
    void sent(std::uint32_t now);

    /// The speed, 0 (pause) to kMaxSpeed: movie milliseconds per clock millisecond. A seek goes
    /// on to its target at this speed instead of running ahead.
    void setSpeed(std::uint32_t now, int speed);
    [[nodiscard]] int speed() const { return m_speed; }

    /// Seeks to `percent` (0 to 100) of the movie. A new seek runs ahead as fast as the client
    /// reads; one redirected while it runs keeps its pace.
    Seek seekTo(std::uint32_t now, int percent);
    /// The seek ends (reached or cancelled): the movie goes on at the speed from where it stands.
    void endSeek(std::uint32_t now);
    [[nodiscard]] bool isSeeking() const { return m_seeking; }
    /// A seek sends as fast as the client reads (no speed was set since it started).
    [[nodiscard]] bool isRunningAhead() const { return m_seeking && m_runningAhead; }

    /// The packet to send next, 1 for the first.
    [[nodiscard]] std::int32_t nextPacket() const { return m_index; }
    /// Packet 1 has gone: the timeline runs.
    [[nodiscard]] bool hasStarted() const { return m_index >= 2; }
    /// How far the movie is: the next packet's share of the packets, in whole percent.
    [[nodiscard]] int positionPercent() const;
    /// The time of the last packet sent, the moment of the movie the client shows (packet 1's
    /// before any).
    [[nodiscard]] std::int32_t shownTime() const;
    /// Where the movie stands, as the status panel shows it.
    [[nodiscard]] MovieProgress progress() const;

private:
    /// The movie time at `now`, in movie milliseconds.
    [[nodiscard]] std::int64_t moviePosition(std::uint32_t now) const;
    /// Puts the anchor at `now`, where the movie stands then.
    void anchor(std::uint32_t now);

    const Movie& m_movie;
    std::int32_t m_index = 1;
    int m_speed = 1;
    bool m_seeking = false;
    bool m_runningAhead = false;
    /// The seek is there once this packet is next. A packet rather than a percentage: a seek to a
    /// time or to a mark differs only in how the packet is found.
    std::int32_t m_seekPacket = 0;
    // At clock tick m_anchorTick the movie stood at m_anchorMovieTime (ms of the movie), and it
    // advances by m_speed movie ms per clock ms from there.
    std::uint32_t m_anchorTick = 0;
    std::int64_t m_anchorMovieTime = 0;
};

} // namespace kinorell
