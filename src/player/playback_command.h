#pragma once

// The commands the player types in the game client while a movie plays: a normal say that starts
// with "!". Reading them is kept apart from carrying them out, which is the player's.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kinorell {

/// One command read from what the player said.
struct PlaybackCommand {
    enum class Kind {
        Speed,    ///< "!speed N": the speed, `value` 0 to 20
        Pause,    ///< "!pause"
        Play,     ///< "!play": back to the speed before the pause
        Goto,     ///< "!goto N": run to `value` percent, 0 to 100
        GotoTime, ///< "!goto M:SS" or "!goto H:MM:SS": run to `value` milliseconds of the movie
        Next,     ///< "!next": run to the next marker
        Prev,     ///< "!prev": back to the marker before the movie's place
        Marks,    ///< "!marks": the markers and their times
        Step,     ///< "!step": while paused, exactly one more packet
        Info,     ///< "!info": the movie's name, place, length and speed
        List,     ///< anything else that starts with "!": the list of commands
    };
    Kind kind = Kind::List;
    int value = 0;

    friend bool operator==(const PlaybackCommand&, const PlaybackCommand&) = default;
};

/// The answer to a text that is no command: every command there is.
inline constexpr char kPlaybackCommandList[] =
    "Commands: !speed 0-20, !pause, !play, !step, !goto 0-100 (percent) or m:ss, !next, !prev, "
    "!marks, !info";

/// The command in `said`, in any case, with blanks around its words allowed. Nothing for a text
/// that does not start with "!": it is not meant for Kinorell.
[[nodiscard]] std::optional<PlaybackCommand> parsePlaybackCommand(const QByteArray& said);

/// A whole number from 0 to `max` written in digits, blanks around it allowed: what the commands
/// and the seek box take. Nothing for anything else (a sign, a fraction, a number past `max`).
[[nodiscard]] std::optional<int> wholeNumberUpTo(const QString& text, int max);

/// A time of a movie in milliseconds, written "M:SS" (minutes may pass 59: "75:10") or
/// "H:MM:SS". Nothing for anything else, seconds or minutes past 59 where a larger unit comes
/// before them included.
[[nodiscard]] std::optional<std::int32_t> movieTimeOf(QByteArrayView text);

/// A movie time for a line in the client: minutes and seconds, "12:04"; minutes beyond an hour go
/// on counting ("75:10"). A negative time reads as 0:00.
[[nodiscard]] QByteArray clockText(std::int32_t milliseconds);

} // namespace kinorell
