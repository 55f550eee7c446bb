#include "player/player.h"

#include "core/client_messages.h"
#include "core/log.h"
#include "core/modes.h"
#include "core/tick_count.h"
#include "player/client_match.h"
#include "player/movie_list_reply.h"
#include "proxy/login_messages.h"

#include <algorithm>
#include <memory>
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
    , m_worker(threadPoolWorker(this))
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
    if (m_listing) {
        return;
    }
    m_listing = true;
    const std::uint64_t generation = ++m_listGeneration;
    auto names = std::make_shared<QList<QByteArray>>();
    // Off the event loop: a folder of many files takes seconds to list.
    m_worker([folder = m_movieFolder, names] { *names = movieFileNames(folder); },
             [this, generation, names] { onListed(generation, std::move(*names)); });
}

void Player::onListed(std::uint64_t generation, QList<QByteArray> names) {
    if (!m_listing || generation != m_listGeneration) {
        return; // its client has gone, or Play was switched off
    }
    m_listing = false;
    if (!m_modes.playbackMode() || m_client.state() != LinkState::Connected) {
        return;
    }
    if (!m_firstInList.isEmpty()) {
        // Once: the movie picked in the window, wherever the folder's order puts it.
        if (names.removeOne(m_firstInList)) {
            names.prepend(m_firstInList);
        }
        m_firstInList.clear();
    }
    MovieListReply reply = BuildMovieListReply(names);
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

void Player::cancelListing() {
    m_listing = false;
}

void Player::startMovie(const QByteArray& gameWorldLogin) {
    if (!m_modes.playbackMode() || m_playing || m_loader.isLoading()) {
        return;
    }
    const QByteArray name =
        protocol::gameLoginCharacterName(gameWorldLogin, m_attachedClient.ClientVersion)
            .value_or("");
    if (!isPlainFileName(name)) {
        turnAwayMovie(QStringLiteral("the name is not a plain file name"), kInvalidMovieText);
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
    cancelListing();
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
    cancelListing();
    cancelLoad("Play was switched off.");
    endMovie();
    m_movie.MoviePackets.clear();
    // Whoever is connected (a client at its movie list, say) is let go as well.
    m_connection.release(ClientRelease::StopPressed);
    m_modes.stopPlayback();
}

void Player::playMovie(const QByteArray& fileName) {
    if (!m_modes.playbackMode()) {
        togglePlayback();
    }
    m_firstInList = fileName;
}

void Player::recordingStarts() {
    cancelListing();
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
    const std::optional<int> percent = wholeNumberUpTo(m_seekTarget, 100);
    if (percent && m_playing) {
        afterSeek(now, m_clock.seekTo(now, *percent));
    }
}

bool Player::seekToTime(std::int32_t milliseconds) {
    if (!m_playing || milliseconds > m_movie.MoviePackets.lastTime()) {
        return false;
    }
    const std::uint32_t now = m_tickCount();
    afterSeek(now, m_clock.seekToPacket(now, m_clock.packetAtTime(milliseconds)));
    return true;
}

void Player::setWorkerRunner(const WorkerRunner& runner) {
    m_worker = runner;
    m_loader.setRunner(runner);
}

// --- Loading ----------------------------------------------------------------------------------

bool Player::LoadFile(const QByteArray& fileName) {
    MovieLoad load = m_loader.loadNow(fileName);
    if (!load.ok) {
        refuseMovie(load.reason, kInvalidMovieText);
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
        turnAwayMovie(load.reason, kInvalidMovieText);
        return;
    }
    if (!load.trailerNote.isEmpty()) {
        m_log.append("The facts at the end of " + logSafe(QString::fromLatin1(fileName)) +
                     " are ignored: " + logSafe(load.trailerNote));
    }
    if (const std::optional<QByteArray> text = otherClientText(load.facts, m_attachedClient)) {
        // Played into another build, most messages would be misread.
        turnAwayMovie(QString::fromLatin1(*text), *text);
        return;
    }
    m_movie.MoviePackets = std::move(load.movie);
    m_movieName = fileName;
    m_markers = std::move(load.markers);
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

void Player::refuseMovie(const QString& reason, const QByteArray& text) {
    m_log.append("Could not load the movie the client chose: " + logSafe(reason));
    m_client.send(TibiaMsgBox(text));
}

void Player::turnAwayMovie(const QString& reason, const QByteArray& text) {
    refuseMovie(reason, text);
    // The box still leaves; the client's way into a game ends here.
    m_connection.release(ClientRelease::MovieRefused);
}

// --- Playing ----------------------------------------------------------------------------------

void Player::beginPlaying() {
    m_playing = true;
    m_waitingForReader = false;
    m_clock.restart();
    m_connection.gameStarted();
    planTick(m_tickCount(), 0);
    Q_EMIT playingMovieChanged(QString::fromLatin1(m_movieName));
}

void Player::endMovie() {
    if (!m_playing) {
        return;
    }
    m_playing = false;
    m_waitingForReader = false;
    m_timer->stop();
    m_tickPlanned = false;
    m_clock.restart();
    // A seek ends with its movie.
    followSeek();
    m_movie.MoviePackets.clear();
    m_markers.clear();
    Q_EMIT playingMovieChanged(QString());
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
        m_waitingForReader = step.kind == Kind::WaitForReader;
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
    if (m_playing && m_waitingForReader) {
        // The clock said to wait for the client, packet 1 of a rewind among them.
        play(m_tickCount());
    }
}

// --- Seeking ----------------------------------------------------------------------------------

void Player::afterSeek(std::uint32_t now, PlaybackClock::Seek result) {
    if (result == PlaybackClock::Seek::Here) {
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
        answer("Paused. Type !play to go on, !step for one packet.");
        return;
    case Kind::Play:
        // Not paused: nothing to resume (setting the same speed again would end a seek's run).
        if (sliderValue() == 0) {
            setSpeedFromClient(m_speedBeforePause);
        }
        answer("Speed " + QByteArray::number(sliderValue()) + '.');
        return;
    case Kind::Goto: {
        // Where the progress bar stands already, the packet that stands next is the target.
        const bool here = command.value == m_clock.positionPercent();
        const std::int32_t packet =
            here ? m_clock.nextPacket() : m_clock.packetAtPercent(command.value);
        answerGoto(packet, QByteArray::number(command.value) + "% (");
        const std::uint32_t now = m_tickCount();
        afterSeek(now, m_clock.seekTo(now, command.value));
        return;
    }
    case Kind::GotoTime:
        if (command.value > m_movie.MoviePackets.lastTime()) {
            answer("The movie is only " + clockText(m_movie.MoviePackets.lastTime()) + " long.");
            return;
        }
        answerGoto(m_clock.packetAtTime(command.value), {});
        seekToTime(command.value);
        return;
    case Kind::Next:
    case Kind::Prev:
        gotoMarker(command.kind == Kind::Next);
        return;
    case Kind::Marks:
        if (m_markers.empty()) {
            answer("This movie has no markers.");
            return;
        }
        for (const QByteArray& line : markerListLines(m_markers)) {
            answer(line);
        }
        return;
    case Kind::Step:
        step();
        return;
    case Kind::Info:
        answer(infoText());
        return;
    case Kind::List:
        answer(kPlaybackCommandList);
        return;
    }
}

void Player::answerGoto(std::int32_t packet, const QByteArray& target) {
    // "80% (12:31)" for a percentage, "12:31" for a time: the time the movie goes on from.
    const QByteArray place = target + clockText(timeOfPacket(packet)) +
                             (target.isEmpty() ? QByteArray() : QByteArray(")"));
    const std::int32_t next = m_clock.nextPacket();
    answer(packet > next   ? "Fast forward to " + place + '.'
           : packet < next ? "Back to " + place + ", from the start."
                           : "The movie is at " + place + " already.");
}

void Player::gotoMarker(bool forward) {
    if (m_markers.empty()) {
        answer("This movie has no markers.");
        return;
    }
    const std::int32_t next = m_clock.nextPacket();
    const std::optional<std::size_t> stop =
        forward ? nextStop(m_markers, next) : previousStop(m_markers, next);
    if (!stop) {
        answer(QByteArray(forward ? "No marker after " : "No marker before ") +
               clockText(timeOfPacket(next)) + '.');
        return;
    }
    const MarkerStop& marker = m_markers[*stop];
    QByteArray line = "Marker " + QByteArray::number(static_cast<qulonglong>(*stop) + 1) + " of " +
                      QByteArray::number(static_cast<qulonglong>(m_markers.size())) + ", " +
                      clockText(marker.marker.time);
    if (!marker.marker.label.isEmpty()) {
        line += ": " + marker.marker.label;
    }
    answer(line + (forward ? "." : ", from the start."));
    const std::uint32_t now = m_tickCount();
    afterSeek(now, m_clock.seekToPacket(now, marker.packet));
}

void Player::step() {
    if (m_clock.speed() != 0) {
        answer("!step sends one packet at a time while the movie is paused: type !pause first.");
        return;
    }
    const std::int32_t packet = m_clock.nextPacket();
    const std::int32_t count = m_movie.MoviePackets.packetCount();
    // Before its first packet a movie starts by itself; past its last there is nothing to send.
    // A client that has not read what went before gets nothing more either.
    if (!m_clock.hasStarted() || packet > count || m_client.bytesToWrite() >= kWriteBufferLimit) {
        return;
    }
    const std::uint32_t now = m_tickCount();
    // A copy: the movie may be replaced while it is sent.
    const QByteArray data = m_movie.MoviePackets.packet(packet).strData.toByteArray();
    m_clock.stepped(now);
    m_client.send(data);
    answer("Packet " + QByteArray::number(packet) + " of " + QByteArray::number(count) + ", " +
           clockText(m_movie.MoviePackets.lngTime(packet)) + '.');
    // The last packet ends the movie; a seek may have reached its target.
    play(now);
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

std::int32_t Player::timeOfPacket(std::int32_t packet) const {
    const std::int32_t count = m_movie.MoviePackets.packetCount();
    return m_movie.MoviePackets.lngTime(std::clamp(packet, 1, std::max(count, 1)));
}

QByteArray Player::infoText() const {
    return m_movieName + ' ' + clockText(m_clock.shownTime()) + " / " +
           clockText(m_movie.MoviePackets.lastTime()) + ", speed " +
           QByteArray::number(sliderValue());
}

} // namespace kinorell
