#include "recorder/recording_control.h"

#include "core/prompter.h"
#include "movie/movie_file.h"
#include "recorder/name_scrambler.h"
#include "recorder/vip_filter.h"

#include <memory>
#include <utility>

#include <QDir>
#include <QPointer>

namespace kinorell {

bool isPlainMovieName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(u'\0'));
}

QString completedMovieName(const QString& name) {
    if (name.right(4).toLower() == QLatin1String(".rec")) {
        return name;
    }
    return name + QLatin1String(".rec");
}

Recorder::Recorder(State& state, Prompter& prompter, QString movieFolder, QString& movieFileName,
                   std::function<std::uint32_t()> tickCount, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_prompter(prompter)
    , m_movieFolder(std::move(movieFolder))
    , m_movieFileName(movieFileName)
    , m_tickCount(std::move(tickCount)) {}

void Recorder::toggleRecording() {
    m_state.NextPacketWait = 0;
    if (m_state.Recording) {
        stop();
    } else {
        start();
    }
}

void Recorder::cutVipList(QByteArray& block) {
    BlockVIP(block);
}

void Recorder::capture(QByteArray& block) {
    if (!m_state.Capturing) {
        return;
    }
    if (m_state.MoviePackets.isEmpty()) {
        m_state.StartTick = m_tickCount();
    }
    ScrambleText(block, m_state.ScrambleNames);
    // Taken after the scrambling: the time is when the block was stored.
    const auto time = static_cast<std::int32_t>(m_tickCount() - m_state.StartTick);
    m_state.MoviePackets.append(time, block);
}

void Recorder::start() {
    m_state.Recording = true;
    const bool wasPlaying = m_state.PlaybackMode;
    m_state.PlaybackMode = false;
    m_state.MoviePackets.clear();
    if (wasPlaying) {
        Q_EMIT playbackModeSwitchedOff();
    }
    Q_EMIT recordingChanged(true);
}

void Recorder::stop() {
    m_state.Recording = false;
    m_state.Capturing = false;
    Q_EMIT recordingChanged(false);
    if (m_state.MoviePackets.isEmpty()) {
        return;
    }
    // The movie is taken aside now: a Record clicked while the name is asked for starts a new
    // movie and must not empty this one.
    auto movie = std::make_shared<Movie>(std::exchange(m_state.MoviePackets, Movie()));
    if (!m_movieFileName.isEmpty()) {
        save(std::move(*movie));
        return;
    }
    ++m_openQuestions;
    QPointer<Recorder> self(this);
    m_prompter.askText(QStringLiteral("Save as"), QStringLiteral("Save file as"),
                       [self, movie](const QString& answer) {
                           if (!self) {
                               return;
                           }
                           --self->m_openQuestions;
                           self->setMovieFileName(answer);
                           self->save(std::move(*movie));
                       });
}

void Recorder::save(Movie movie) {
    if (m_movieFileName.isEmpty()) {
        keepUnsaved(std::move(movie));
        return;
    }
    if (!isPlainMovieName(m_movieFileName)) {
        // The name becomes a path in the movie folder and nothing else.
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: \"%1\" is not a plain file "
                                          "name. Type a name without \"/\", \"\\\" or \"..\".")
                               .arg(m_movieFileName),
                           Prompter::Icon::Error);
        keepUnsaved(std::move(movie));
        return;
    }
    setMovieFileName(completedMovieName(m_movieFileName));
    const QString path = QDir(m_movieFolder).filePath(m_movieFileName);
    QString error;
    if (!writeMovieFile(path, movie, &error)) {
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("The movie was not saved: %1.").arg(error),
                           Prompter::Icon::Error);
        keepUnsaved(std::move(movie));
        return;
    }
    Q_EMIT movieSaved(path);
}

void Recorder::keepUnsaved(Movie movie) {
    if (!m_state.Recording && m_state.MoviePackets.isEmpty()) {
        m_state.MoviePackets = std::move(movie);
    }
}

void Recorder::setMovieFileName(const QString& name) {
    if (name == m_movieFileName) {
        return;
    }
    m_movieFileName = name;
    Q_EMIT movieFileNameChanged(name);
}

} // namespace kinorell
