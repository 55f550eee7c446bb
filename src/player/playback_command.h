#pragma once

// The commands the player types in the game client while a movie plays: a normal say that starts
// with "!". Reading them is kept apart from carrying them out, which is the player's.

#include <optional>

#include <QByteArray>
#include <QString>

namespace kinorell {

/// One command read from what the player said.
struct PlaybackCommand {
    enum class Kind {
        Speed, ///< "!speed N": the speed, `value` 0 to 20
        Pause, ///< "!pause"
        Play,  ///< "!play": back to the speed before the pause
        Goto,  ///< "!goto N": run to `value` percent, 0 to 100
        Info,  ///< "!info": the movie's name, place, length and speed
        List,  ///< anything else that starts with "!": the list of commands
    };
    Kind kind = Kind::List;
    int value = 0;

    friend bool operator==(const PlaybackCommand&, const PlaybackCommand&) = default;
};

/// The answer to a text that is no command: every command there is.
inline constexpr char kPlaybackCommandList[] =
    "Commands: !speed 0-20, !pause, !play, !goto 0-100 (percent), !info";

/// The command in `said`, in any case, with blanks around its words allowed. Nothing for a text
/// that does not start with "!": it is not meant for Kinorell.
[[nodiscard]] std::optional<PlaybackCommand> parsePlaybackCommand(const QByteArray& said);

/// A whole number from 0 to `max` written in digits, blanks around it allowed: what the commands
/// and the seek box take. Nothing for anything else (a sign, a fraction, a number past `max`).
[[nodiscard]] std::optional<int> wholeNumberUpTo(const QString& text, int max);

} // namespace kinorell
