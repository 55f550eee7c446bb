#include "player/playback_command.h"

#include "player/playback_clock.h"

#include <algorithm>

#include <QList>

namespace kinorell {
namespace {

using Kind = PlaybackCommand::Kind;

struct CommandWord {
    const char* word;
    Kind kind;
    /// The largest number the command takes after it; -1 when it takes none.
    int maxArgument;
};

constexpr CommandWord kCommandWords[] = {
    {"speed", Kind::Speed, kMaxSpeed}, {"pause", Kind::Pause, -1}, {"play", Kind::Play, -1},
    {"goto", Kind::Goto, 100},         {"info", Kind::Info, -1},
};

} // namespace

std::optional<PlaybackCommand> parsePlaybackCommand(const QByteArray& said) {
    if (!said.startsWith('!')) {
        return std::nullopt;
    }
    const PlaybackCommand list;
    const QList<QByteArray> words = said.mid(1).simplified().split(' ');
    if (words.size() > 2) {
        return list;
    }
    const QByteArray word = words.value(0).toLower();
    const QByteArray argument = words.value(1);
    const auto* command = std::find_if(std::begin(kCommandWords), std::end(kCommandWords),
                                       [&word](const CommandWord& c) { return word == c.word; });
    if (command == std::end(kCommandWords)) {
        return list;
    }
    if (command->maxArgument < 0) {
        return argument.isEmpty() ? PlaybackCommand{.kind = command->kind} : list;
    }
    const std::optional<int> value =
        wholeNumberUpTo(QString::fromLatin1(argument), command->maxArgument);
    return value ? PlaybackCommand{.kind = command->kind, .value = *value} : list;
}

std::optional<int> wholeNumberUpTo(const QString& text, int max) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 3 ||
        !std::all_of(trimmed.begin(), trimmed.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        return std::nullopt;
    }
    const int value = trimmed.toInt();
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace kinorell
