#include "player/player.h"

#include "core/client_messages.h"
#include "core/log.h"
#include "core/modes.h"
#include "core/tick_count.h"
#include "player/movie_list_reply.h"
#include "proxy/login_messages.h"

#include <algorithm>
#include <utility>

#include <QTimer>

namespace kinorell {
namespace {

/// The longest single wait handed to the timer. A longer gap in a movie is slept in pieces: each
/// wake-up finds nothing due and plans the rest.
constexpr std::int64_t kMaxTimerWaitMs = std::int64_t{60} * 60 * 1000;

/// A reason fit for one log line: it may quote the client's name, which may hold line breaks.
QByteArray logSafe(const QString& text) {
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '?';
        }
    }
    return bytes;
}

/// A movie time for a line in the client: minutes and seconds, "12:04" (minutes beyond an hour
/// go on counting: "75:10").
QByteArray clockText(std::int32_t milliseconds) {
    const std::int32_t seconds = std::max(milliseconds, 0) / 1000;
    return QByteArray::number(seconds / 60) + ':' +
           QByteArray::number(seconds % 60).rightJustified(2, '0');
}

} // namespace

Player::Player(Modes& modes, const AttachedClient& attachedClient, MovieInMemory& movie,
               ClientConnection& connection, const Log& log, QString movieFolder,
               std::function<std::uint32_t()> tickCount, QObject* parent)
    : QObject(parent)
    , m_modes(modes)
    , m_attachedClient(attachedClient)
    , m_movie(movie)
    , m_connection(connection)
    , m_client(connection.link())
    , m_log(log)
    , m_movieFolder(std::move(movieFolder))
    , m_tickCount(tickCount ? std::move(tickCount) : steadyTickCount)
    , m_loader(
          m_movieFolder,
          [this](const QByteArray& fileName, MovieLoad load) {
              onLoaded(fileName, std::move(load));
          },
          [this] { onSlowLoad(); })
    , m_clock(movie.MoviePackets)
    , m_timer(new QTimer(this)) {
    // One wake-up at the next packet's due time rather than a fixed fast tick: the packet leaves
    // as close to its time as the timer allows, and an idle or paused player costs nothing.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Player::tick);
    connect(&m_client, &ClientLink::bytesWritten, this, &Player::onClientBytesWritten);
}

Player::~Player() = default;

// --- The playback branch ----------------------------------------------------------------------

void Player::answerLogin() {
    MovieListReply reply = BuildMovieListReply(movieFileNames(m_movieFolder));
    // The entries send the client's game connection back to wherever this link listens.
    protocol::rewriteCharacterList(reply.block, {{127, 0, 0, 1}, m_client.listenPort()});
    if (reply.leftOut > 0) {
        m_log.append(QByteArray::number(reply.leftOut) +
                     " movie files were left out of the movie list: it has no room for them.");
    }
    m_client.send(reply.block);
    // The reply still leaves; the client comes back on a new connection for the game.
    m_connection.release(ClientRelease::MovieListSent);
}

void Player::startMovie(const QByteArray& gameWorldLogin) {
    if (!m_modes.playbackMode() || m_playing || m_loader.isLoading()) {
        return;
    }
    const QByteArray name =
        protocol::gameLoginCharacterName(gameWorldLogin, m_attachedClient.ClientVersion)
            .value_or("");
    if (!isPlainFileName(name)) {
        refuseMovie(QStringLiteral("the name is not a plain file name"));
        return;
    }
    // Read off the event loop: a large movie takes seconds, and the window, the relay and the
    // client must not wait on it. The result comes back to onLoaded(); the client link stays open.
    m_loader.start(name);
}

void Player::clientSays(const QByteArray& text) {
    if (!m_playing) {
        return;
    }
    if (const std::optional<PlaybackCommand> command = parsePlaybackCommand(text)) {
        runCommand(*command);
    }
}

void Player::clientLeft() {
    cancelLoad("its client has gone.");
    if (m_playing) {
        endMovie();
        Q_EMIT playbackEnded();
    }
}

// --- The controls -----------------------------------------------------------------------------

void Player::togglePlayback() {
    if (!m_modes.playbackMode()) {
        // A recording ends here unsaved: what it captured stays in the movie until a load
        // replaces it.
        m_clock.restart();
        m_modes.startPlayback();
        return;
    }
    cancelLoad("Play was switched off.");
    endMovie();
    m_movie.MoviePackets.clear();
    // Whoever is connected (a client at its movie list, say) is let go as well.
    m_connection.release(ClientRelease::StopPressed);
    m_modes.stopPlayback();
}

void Player::recordingStarts() {
    cancelLoad("a recording started.");
    if (m_playing) {
        endMovie();
        m_connection.release(ClientRelease::RecordPressed);
    }
}

void Player::setSpeed(int sliderValue) {
    const int speed = std::clamp(sliderValue, 0, kMaxSpeed);
    if (speed > 0) {
        m_speedBeforePause = speed;
    }
    m_modes.setPaused(speed == 0);
    const std::uint32_t now = m_tickCount();
    m_clock.setSpeed(now, speed);
    sendDuePackets(now);
}

void Player::setSeekTarget(const QString& percent) {
    m_seekTarget = percent;
}

void Player::goOrStopSeek() {
    const std::uint32_t now = m_tickCount();
    if (m_modes.seeking()) {
        // Cancelled: playback goes on at the speed the slider shows.
        endSeek(now);
        return;
    }
    if (const std::optional<int> percent = wholeNumberUpTo(m_seekTarget, 100)) {
        seekTo(now, *percent);
    }
}

// --- Loading ----------------------------------------------------------------------------------

bool Player::LoadFile(const QByteArray& fileName) {
    MovieLoad load = m_loader.loadNow(fileName);
    if (!load.ok) {
        refuseMovie(load.reason);
        return false;
    }
    m_movie.MoviePackets = std::move(load.movie);
    return true;
}

void Player::onLoaded(const QByteArray& fileName, MovieLoad load) {
    if (!m_modes.playbackMode() || m_client.state() != LinkState::Connected) {
        m_log.append("The movie that was loading is dropped: its client has gone.");
        return;
    }
    if (!load.ok) {
        refuseMovie(load.reason);
        return;
    }
    m_movie.MoviePackets = std::move(load.movie);
    m_movieName = fileName;
    beginPlaying();
}

void Player::onSlowLoad() {
    if (m_client.state() == LinkState::Connected) {
        m_client.send(Tibia_WriteText(kLoadingMovieText));
    }
}

void Player::cancelLoad(const char* why) {
    if (m_loader.cancel()) {
        m_log.append(QByteArray("The movie that was loading is dropped: ") + why);
    }
}

void Player::refuseMovie(const QString& reason) {
    m_log.append("Could not load the movie the client chose: " + logSafe(reason));
    m_client.send(TibiaMsgBox(kInvalidMovieText));
}

// --- Playing ----------------------------------------------------------------------------------

void Player::beginPlaying() {
    m_playing = true;
    m_clock.restart();
    planTick(m_tickCount(), 0);
}

void Player::endMovie() {
    if (!m_playing) {
        return;
    }
    m_playing = false;
    m_timer->stop();
    m_tickPlanned = false;
    m_clock.restart();
    // A seek ends with its movie.
    followSeek();
    m_movie.MoviePackets.clear();
}

void Player::stopPlayback() {
    endMovie();
    // Playback mode stays on and the client's next login gets the movie list again, so one movie
    // can follow another without a trip to the window.
    m_connection.release(ClientRelease::MovieEnded);
    Q_EMIT playbackEnded();
}

void Player::tick() {
    m_tickPlanned = false;
    if (m_playing) {
        play(m_tickCount());
    }
}

void Player::sendDuePackets(std::uint32_t now) {
    // Before packet 1 the first tick is planned already, and it starts the timeline.
    if (m_clock.hasStarted()) {
        play(now);
    }
}

void Player::play(std::uint32_t now) {
    if (m_sending || !m_playing) {
        // Re-entered from a link that reports written bytes inside send(): the loop below goes
        // on.
        return;
    }
    m_sending = true;
    m_timer->stop();
    m_tickPlanned = false;
    using Kind = PlaybackClock::Step::Kind;
    while (m_playing) {
        const PlaybackClock::Step step = m_clock.next(now, m_client.bytesToWrite());
        if (step.kind == Kind::End) {
            m_sending = false;
            stopPlayback();
            return;
        }
        if (step.kind == Kind::SeekReached) {
            m_clock.endSeek(now);
            followSeek();
            continue;
        }
        if (step.kind == Kind::Wait) {
            planTick(step.wakeAt, step.waitMs);
        }
        if (step.kind != Kind::Send) {
            // A wake-up, the client's reading (bytesWritten) or a speed change brings us back.
            break;
        }
        if (m_client.state() != LinkState::Connected) {
            m_sending = false;
            stopPlayback();
            return;
        }
        // A copy: the movie may be replaced while it is sent.
        const QByteArray data = m_movie.MoviePackets.packet(step.packet).strData.toByteArray();
        m_clock.sent(now);
        m_client.send(data);
    }
    m_sending = false;
}

void Player::planTick(std::uint32_t at, std::int64_t waitMs) {
    m_tickPlanned = true;
    m_plannedTick = at;
    m_timer->start(static_cast<int>(std::min(waitMs, kMaxTimerWaitMs)));
}

void Player::onClientBytesWritten() {
    if (m_playing && m_clock.isRunningAhead()) {
        sendDuePackets(m_tickCount());
    }
}

// --- Seeking ----------------------------------------------------------------------------------

void Player::seekTo(std::uint32_t now, int percent) {
    if (!m_modes.playbackMode() || !m_playing) {
        return;
    }
    if (m_clock.seekTo(now, percent) == PlaybackClock::Seek::Here) {
        if (m_modes.seeking()) {
            // The seek that ran has arrived.
            followSeek();
            sendDuePackets(now);
        }
        return;
    }
    followSeek();
    // The run starts from the event loop, so the command returns with the seek under way.
    planTick(now, 0);
}

void Player::endSeek(std::uint32_t now) {
    m_clock.endSeek(now);
    followSeek();
    sendDuePackets(now);
}

void Player::followSeek() {
    if (m_clock.isSeeking() == m_modes.seeking()) {
        return;
    }
    if (m_clock.isSeeking()) {
        m_modes.startSeeking();
    } else {
        m_modes.endSeeking();
    }
}

// --- Commands typed in the game ----------------------------------------------------------------

void Player::runCommand(const PlaybackCommand& command) {
    using Kind = PlaybackCommand::Kind;
    switch (command.kind) {
    case Kind::Speed:
        setSpeedFromClient(command.value);
        answer("Speed " + QByteArray::number(command.value) + '.');
        return;
    case Kind::Pause:
        setSpeedFromClient(0);
        answer("Paused. Type !play to go on.");
        return;
    case Kind::Play:
        // Not paused: nothing to resume (setting the same speed again would end a seek's run).
        if (sliderValue() == 0) {
            setSpeedFromClient(m_speedBeforePause);
        }
        answer("Speed " + QByteArray::number(sliderValue()) + '.');
        return;
    case Kind::Goto: {
        const int position = m_clock.positionPercent();
        const QByteArray target = QByteArray::number(command.value) + '%';
        answer(command.value > position   ? "Fast forward to " + target + '.'
               : command.value < position ? "Back to " + target + ", from the start."
                                          : "The movie is at " + target + " already.");
        seekTo(m_tickCount(), command.value);
        return;
    }
    case Kind::Info:
        answer(infoText());
        return;
    case Kind::List:
        answer(kPlaybackCommandList);
        return;
    }
}

void Player::answer(const QByteArray& line) {
    // Each answer is longer than its command: a client that sends commands and reads nothing would
    // otherwise make the link hold an answer for every one of them.
    if (m_client.bytesToWrite() < kAnswerBacklogLimit) {
        m_client.send(Tibia_WriteText(line));
    }
}

void Player::setSpeedFromClient(int speed) {
    setSpeed(speed);
    Q_EMIT speedChanged(sliderValue());
}

QByteArray Player::infoText() const {
    return m_movieName + ' ' + clockText(m_clock.shownTime()) + " / " +
           clockText(m_movie.MoviePackets.lastTime()) + ", speed " +
           QByteArray::number(sliderValue());
}

} // namespace kinorell
