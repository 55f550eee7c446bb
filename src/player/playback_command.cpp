#include "player/playback_command.h"

#include "player/playback_clock.h"

#include <algorithm>
#include <limits>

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
    {"goto", Kind::Goto, 100},         {"next", Kind::Next, -1},   {"prev", Kind::Prev, -1},
    {"marks", Kind::Marks, -1},        {"step", Kind::Step, -1},   {"info", Kind::Info, -1},
};

/// Digits only, at most `maxDigits` of them.
std::optional<std::int64_t> digitsOf(QByteArrayView text, qsizetype maxDigits) {
    if (text.isEmpty() || text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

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
    if (command->kind == Kind::Goto && argument.contains(':')) {
        const std::optional<std::int32_t> time = movieTimeOf(argument);
        return time ? PlaybackCommand{.kind = Kind::GotoTime, .value = *time} : list;
    }
    const std::optional<int> value =
        wholeNumberUpTo(QString::fromLatin1(argument), command->maxArgument);
    return value ? PlaybackCommand{.kind = command->kind, .value = *value} : list;
}

std::optional<std::int32_t> movieTimeOf(QByteArrayView text) {
    const QList<QByteArrayView> parts = [&text] {
        QList<QByteArrayView> result;
        qsizetype from = 0;
        for (qsizetype colon = text.indexOf(':'); colon >= 0; colon = text.indexOf(':', from)) {
            result.append(text.sliced(from, colon - from));
            from = colon + 1;
        }
        result.append(text.sliced(from));
        return result;
    }();
    if (parts.size() < 2 || parts.size() > 3) {
        return std::nullopt;
    }
    // The first part may pass 59; the ones after it are two digits below 60.
    const std::optional<std::int64_t> first = digitsOf(parts.front(), 5);
    if (!first) {
        return std::nullopt;
    }
    std::int64_t seconds = *first;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const std::optional<std::int64_t> part = digitsOf(parts[i], 2);
        if (!part || parts[i].size() != 2 || *part > 59) {
            return std::nullopt;
        }
        seconds = seconds * 60 + *part;
    }
    // A movie's times are signed 32-bit milliseconds: a later time is in no movie.
    if (seconds * 1000 > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(seconds * 1000);
}

QByteArray clockText(std::int32_t milliseconds) {
    const std::int32_t seconds = std::max(milliseconds, 0) / 1000;
    return QByteArray::number(seconds / 60) + ':' +
           QByteArray::number(seconds % 60).rightJustified(2, '0');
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
