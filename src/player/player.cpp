#include "player/player.h"

#include "core/client_messages.h"
#include "core/log.h"
#include "core/tick_count.h"
#include "movie/movie_file.h"
#include "platform/regular_file.h"
#include "player/movie_list_reply.h"
#include "proxy/link.h"
#include "proxy/login_messages.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kinorell {
namespace {

constexpr int kMaxSliderValue = 20;
/// The longest single wait handed to the timer. A longer gap in a movie is slept in pieces: each
/// wake-up finds nothing due and plans the rest.
constexpr std::int64_t kMaxTimerWaitMs = std::int64_t{60} * 60 * 1000;

/// A name a client may ask for: one file directly inside the movie folder. Anything that could
/// make the path point elsewhere is refused before the file system sees it.
bool isPlainFileName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !name.contains('\0');
}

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

/// A whole number from 0 to `max` written in digits, blanks around it allowed; -1 for anything
/// else.
int wholeNumberUpTo(const QString& text, int max) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 3 ||
        !std::all_of(trimmed.begin(), trimmed.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        return -1;
    }
    const int value = trimmed.toInt();
    return value <= max ? value : -1;
}

/// Loads `fileName` of `folder`; runs on a worker thread, so it touches nothing of the player.
MovieLoad loadMovie(const QString& folder, const QByteArray& fileName,
                    const std::atomic<bool>* cancel) {
    MovieLoad load;
    if (!isPlainFileName(fileName)) {
        load.reason = QStringLiteral("the name is not a plain file name");
    } else if (!readMovieFile(QDir(folder).filePath(QFile::decodeName(fileName)), load.movie,
                              &load.reason, kMaxMovieFileSize, cancel)) {
        if (load.reason.isEmpty()) {
            load.reason = QStringLiteral("it cannot be read");
        }
    } else {
        load.ok = true;
    }
    return load;
}

/// Reads movies on Qt's thread pool; the result comes back through the event loop of `context`'s
/// thread, and not at all once `context` is gone.
MovieLoadRunner threadPoolRunner(QObject* context) {
    return [context](std::function<MovieLoad()> job, std::function<void(MovieLoad)> done) {
        auto* watcher = new QFutureWatcher<MovieLoad>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, done = std::move(done)] {
                             MovieLoad load = watcher->future().takeResult();
                             watcher->deleteLater();
                             done(std::move(load));
                         });
        watcher->setFuture(QtConcurrent::run(std::move(job)));
    };
}

/// The seek box's text as a percentage: a whole number from 0 to 100.
int parseSeekPercent(const QString& text) {
    return wholeNumberUpTo(text, 100);
}

/// A movie time for a line in the client: minutes and seconds, "12:04" (minutes beyond an hour
/// go on counting: "75:10").
QByteArray clockText(std::int32_t milliseconds) {
    const std::int32_t seconds = std::max(milliseconds, 0) / 1000;
    return QByteArray::number(seconds / 60) + ':' +
           QByteArray::number(seconds % 60).rightJustified(2, '0');
}

constexpr char kCommandList[] =
    "Commands: !speed 0-20, !pause, !play, !goto 0-100 (percent), !info";

} // namespace

Player::Player(Modes& modes, const AttachedClient& attachedClient, MovieInMemory& movie,
               ClientLink& client, const Log& log, QString movieFolder,
               std::function<std::uint32_t()> tickCount, QObject* parent)
    : QObject(parent)
    , m_modes(modes)
    , m_attachedClient(attachedClient)
    , m_movie(movie)
    , m_client(client)
    , m_log(log)
    , m_movieFolder(std::move(movieFolder))
    , m_tickCount(tickCount ? std::move(tickCount) : steadyTickCount)
    , m_timer(new QTimer(this))
    , m_slowLoadTimer(new QTimer(this))
    , m_runLoad(threadPoolRunner(this)) {
    // One wake-up at the next packet's due time rather than a fixed fast tick: the packet leaves
    // as close to its time as the timer allows, and an idle or paused player costs nothing.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Player::tick);
    m_slowLoadTimer->setSingleShot(true);
    m_slowLoadTimer->setInterval(kSlowLoadMs);
    connect(m_slowLoadTimer, &QTimer::timeout, this, [this] {
        if (m_loading && m_client.state() == LinkState::Connected) {
            m_client.send(Tibia_WriteText(kLoadingMovieText));
        }
    });
    connect(&m_client, &ClientLink::bytesWritten, this, &Player::onClientBytesWritten);
    connect(&m_client, &ClientLink::disconnected, this, &Player::onClientDisconnected);
    connect(&m_modes, &Modes::playbackModeChanged, this, [this](bool playbackMode) {
        if (!playbackMode) {
            onPlaybackModeOff();
        }
    });
    connect(&m_modes, &Modes::seekingChanged, this, [this](bool seeking) {
        if (!seeking) {
            onSeekEnded();
        }
    });
}

Player::~Player() = default;

bool Player::isPlayingMovie() const {
    return m_playing;
}

bool Player::hasPlannedTick() const {
    return m_tickPlanned;
}

void Player::answerLogin() {
    const QDir folder(m_movieFolder);
    const QStringList files =
        folder.entryList({QStringLiteral("*.rec")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<QByteArray> names;
    names.reserve(files.size());
    for (const QString& file : files) {
        // Qt counts FIFOs and devices as files; only what can be read as a movie is offered.
        if (platform::isRegularFile(folder.filePath(file))) {
            names.append(QFile::encodeName(file));
        }
    }
    MovieListReply reply = BuildMovieListReply(names);
    // The entries send the client's game connection back to wherever this link listens.
    protocol::rewriteCharacterList(reply.block, {{127, 0, 0, 1}, m_client.listenPort()});
    if (reply.leftOut > 0) {
        m_log.append(QByteArray::number(reply.leftOut) +
                     " movie files were left out of the movie list: it has no room for them.");
    }
    m_client.send(reply.block);
    // Closing lets the reply leave first; the client comes back on a new connection for the game.
    closeAndListen();
}

void Player::setLoadRunner(MovieLoadRunner runner) {
    m_runLoad = std::move(runner);
}

void Player::startMovie(const QByteArray& gameWorldLogin) {
    if (!m_modes.playbackMode() || m_playing || m_loading) {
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
    // client must not wait on it. The result comes back here; the client link stays open.
    m_loading = true;
    m_loadingName = name;
    const std::uint64_t generation = ++m_loadGeneration;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_loadCancelled = cancelled;
    m_slowLoadTimer->start();
    m_runLoad([folder = m_movieFolder, name,
               cancelled] { return loadMovie(folder, name, cancelled.get()); },
              [this, generation](MovieLoad load) { finishLoad(generation, std::move(load)); });
}

void Player::finishLoad(std::uint64_t generation, MovieLoad load) {
    if (!m_loading || generation != m_loadGeneration) {
        return; // dropped: the log said so when it was
    }
    m_loading = false;
    m_slowLoadTimer->stop();
    if (!m_modes.playbackMode() || m_client.state() != LinkState::Connected) {
        m_log.append("The movie that was loading is dropped: its client has gone.");
        return;
    }
    if (!load.ok) {
        refuseMovie(load.reason);
        return;
    }
    m_movie.MoviePackets = std::move(load.movie);
    m_movieName = m_loadingName;
    beginPlaying();
}

void Player::cancelLoad(const char* why) {
    if (!m_loading) {
        return;
    }
    m_loading = false;
    m_slowLoadTimer->stop();
    m_loadCancelled->store(true, std::memory_order_relaxed);
    m_log.append(QByteArray("The movie that was loading is dropped: ") + why);
}

void Player::beginPlaying() {
    m_playing = true;
    m_movie.StartTick = m_tickCount();
    m_movie.PlaybackIndex = 1;
    m_tickPlanned = true;
    m_plannedTick = m_movie.StartTick;
    m_timer->start(0);
}

void Player::refuseMovie(const QString& reason) {
    m_log.append("Could not load the movie the client chose: " + logSafe(reason));
    m_client.send(TibiaMsgBox(kInvalidMovieText));
}

bool Player::LoadFile(const QByteArray& fileName) {
    MovieLoad load = loadMovie(m_movieFolder, fileName, nullptr);
    if (!load.ok) {
        refuseMovie(load.reason);
        return false;
    }
    m_movie.MoviePackets = std::move(load.movie);
    return true;
}

void Player::togglePlayback() {
    if (!m_modes.playbackMode()) {
        // A recording ends here unsaved: what it captured stays in the movie until a load
        // replaces it.
        m_movie.PlaybackIndex = 1;
        m_modes.startPlayback();
        return;
    }
    m_modes.stopPlayback();
    m_movie.MoviePackets.clear();
    // Whoever is connected (a client at its movie list, say) is let go as well.
    if (m_client.state() != LinkState::Listening) {
        closeAndListen();
    }
}

void Player::onPlaybackModeOff() {
    cancelLoad(m_modes.recording() ? "a recording started." : "Play was switched off.");
    if (!m_playing) {
        return;
    }
    haltClock();
    m_movie.PlaybackIndex = 1;
    closeAndListen();
}

void Player::onSeekEnded() {
    // A seek that ended with its playback (Stop, Record) leaves the seek pace behind, and the next
    // movie would start at it. One the player ended itself is at the slider's speed already, on a
    // timeline anchored at the moment the sending loop uses: anchoring it again at a later reading
    // of the clock would put the anchor ahead of that moment.
    if (m_movie.PlaybackSpeed != m_sliderValue) {
        changeSpeed(m_tickCount(), m_sliderValue);
    }
}

void Player::setSpeed(int sliderValue) {
    m_sliderValue = std::clamp(sliderValue, 0, kMaxSliderValue);
    if (m_sliderValue > 0) {
        m_speedBeforePause = m_sliderValue;
    }
    m_modes.setPaused(m_sliderValue == 0);
    if (!m_playing) {
        m_movie.PlaybackSpeed = static_cast<std::int16_t>(m_sliderValue);
        return;
    }
    const std::uint32_t now = m_tickCount();
    changeSpeed(now, m_sliderValue);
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
        sendDuePackets(now);
        return;
    }
    const int percent = parseSeekPercent(m_seekTarget);
    if (percent >= 0) {
        seekTo(now, percent);
    }
}

void Player::seekTo(std::uint32_t now, int percent) {
    if (!m_modes.playbackMode() || !m_playing) {
        return;
    }
    const int position = positionPercent();
    if (percent == position) {
        if (m_modes.seeking()) {
            endSeek(now);
            sendDuePackets(now);
        }
        return;
    }
    if (!m_modes.seeking()) {
        changeSpeed(now, kSeekSpeed);
        m_modes.startSeeking();
    }
    m_seekPercent = percent;
    if (percent < position) {
        // Back: the movie starts over. Packet 1 is the game's login with the whole map, so the
        // client's picture is rebuilt from it, and every packet after it follows up to the target
        // at the seek pace; none is skipped.
        m_movie.PlaybackIndex = 1;
    }
    // The run starts from the event loop, so the command returns with the seek under way.
    m_tickPlanned = true;
    m_plannedTick = now;
    m_timer->start(0);
}

int Player::positionPercent() const {
    const std::int32_t count = m_movie.MoviePackets.packetCount();
    if (count <= 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(m_movie.PlaybackIndex, 0, count) * 100 /
                            count);
}

void Player::clientSays(const QByteArray& text) {
    if (!m_playing || !text.startsWith('!')) {
        return;
    }
    const QList<QByteArray> words = text.mid(1).simplified().split(' ');
    if (words.size() > 2) {
        answer(kCommandList);
        return;
    }
    runCommand(words.value(0).toLower(), words.value(1));
}

void Player::runCommand(const QByteArray& command, const QByteArray& argument) {
    const bool hasArgument = !argument.isEmpty();
    if (command == "speed" && hasArgument) {
        const int speed = wholeNumberUpTo(QString::fromLatin1(argument), kMaxSliderValue);
        if (speed >= 0) {
            setSpeedFromClient(speed);
            answer("Speed " + QByteArray::number(speed) + '.');
            return;
        }
    } else if (command == "pause" && !hasArgument) {
        setSpeedFromClient(0);
        answer("Paused. Type !play to go on.");
        return;
    } else if (command == "play" && !hasArgument) {
        // Not paused: nothing to resume (setting the same speed again would end a seek's race).
        if (m_sliderValue == 0) {
            setSpeedFromClient(m_speedBeforePause);
        }
        answer("Speed " + QByteArray::number(m_sliderValue) + '.');
        return;
    } else if (command == "goto" && hasArgument) {
        const int percent = wholeNumberUpTo(QString::fromLatin1(argument), 100);
        if (percent >= 0) {
            const int position = positionPercent();
            const QByteArray target = QByteArray::number(percent) + '%';
            answer(percent > position   ? "Fast forward to " + target + '.'
                   : percent < position ? "Back to " + target + ", from the start."
                                        : "The movie is at " + target + " already.");
            seekTo(m_tickCount(), percent);
            return;
        }
    } else if (command == "info" && !hasArgument) {
        answer(infoText());
        return;
    }
    answer(kCommandList);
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
    Q_EMIT speedChanged(m_sliderValue);
}

QByteArray Player::infoText() const {
    const Movie& movie = m_movie.MoviePackets;
    // The client has seen the movie up to the packet before the next one to send.
    const std::int32_t shown =
        std::clamp(m_movie.PlaybackIndex - 1, 1, std::max(movie.packetCount(), 1));
    return m_movieName + ' ' + clockText(movie.lngTime(shown)) + " / " +
           clockText(movie.lastTime()) + ", speed " + QByteArray::number(m_sliderValue);
}

void Player::tick() {
    m_tickPlanned = false;
    if (!m_playing) {
        return;
    }
    const std::uint32_t now = m_tickCount();
    const Movie& movie = m_movie.MoviePackets;
    if (m_movie.PlaybackIndex <= 1) {
        if (movie.isEmpty()) {
            stopPlayback();
            return;
        }
        if (m_client.state() != LinkState::Connected) {
            stopPlayback();
            return;
        }
        // The first two packets go out together, whatever their recorded times: the timeline is
        // anchored so that packet 2 is due now.
        m_movie.PlaybackIndex = 2;
        m_anchorTick = now;
        m_anchorMovieTime = movie.packetCount() >= 2 ? movie.lngTime(2) : movie.lngTime(1);
        const QByteArray first = movie.packet(1).strData.toByteArray();
        m_client.send(first);
    }
    sendDuePackets(now);
}

std::int64_t Player::moviePosition(std::uint32_t now) const {
    const std::int16_t speed = m_movie.PlaybackSpeed;
    if (speed == kSeekSpeed) {
        // A seek keeps no timeline: the movie stands where its last sent packet was recorded.
        const std::int32_t last = std::max(m_movie.PlaybackIndex - 1, 1);
        return last <= m_movie.MoviePackets.packetCount() ? m_movie.MoviePackets.lngTime(last)
                                                          : m_anchorMovieTime;
    }
    if (speed <= 0) {
        return m_anchorMovieTime;
    }
    // Unsigned difference: the tick count may wrap between the anchor and now.
    const std::uint32_t elapsed = now - m_anchorTick;
    return m_anchorMovieTime + static_cast<std::int64_t>(elapsed) * speed;
}

void Player::changeSpeed(std::uint32_t now, int speed) {
    if (m_playing && m_movie.PlaybackIndex >= 2) {
        m_anchorMovieTime = moviePosition(now);
        m_anchorTick = now;
    }
    m_movie.PlaybackSpeed = static_cast<std::int16_t>(speed);
}

void Player::endSeek(std::uint32_t now) {
    changeSpeed(now, m_sliderValue);
    m_modes.endSeeking();
}

void Player::sendDuePackets(std::uint32_t now) {
    if (m_sending || !m_playing || m_movie.PlaybackIndex < 2) {
        // Re-entered from a link that reports written bytes inside send(): the loop below goes
        // on. Before the first tick: that tick is planned already and starts the timeline.
        return;
    }
    m_sending = true;
    m_timer->stop();
    m_tickPlanned = false;
    while (m_playing && m_modes.playbackMode() && m_movie.PlaybackIndex >= 2) {
        const Movie& movie = m_movie.MoviePackets;
        const std::int32_t count = movie.packetCount();
        const std::int32_t index = m_movie.PlaybackIndex;
        if (index > count) {
            m_sending = false;
            stopPlayback();
            return;
        }
        if (m_modes.seeking() && static_cast<std::int64_t>(index) * 100 / count >= m_seekPercent) {
            endSeek(now);
            continue;
        }
        const MoviePacket packet = movie.packet(index);
        const std::int16_t speed = m_movie.PlaybackSpeed;
        m_movie.StartTick = now;
        if (speed == kSeekSpeed) {
            if (m_client.bytesToWrite() >= kSeekWriteBufferLimit) {
                break; // bytesWritten brings us back once the client has read some
            }
        } else if (speed <= 0) {
            break; // paused: a speed change brings us back
        } else {
            if (packet.lngTime > moviePosition(now)) {
                // Due when the movie's own clock, running at `speed` from the anchor, reaches the
                // packet's time. Counting from the anchor, not from the last send, keeps the
                // timer's lateness from adding up.
                const std::int64_t offset =
                    (packet.lngTime - m_anchorMovieTime + speed - 1) / speed;
                const std::uint32_t elapsed = now - m_anchorTick;
                // At least 1: the packet is not due yet. Worked out in 64 bits, as the times of a
                // damaged movie may lie further apart than the tick counter's range.
                const std::int64_t wait = offset - elapsed;
                m_tickPlanned = true;
                m_plannedTick = now + static_cast<std::uint32_t>(wait);
                m_timer->start(static_cast<int>(std::min<std::int64_t>(wait, kMaxTimerWaitMs)));
                break;
            }
        }
        if (m_client.state() != LinkState::Connected) {
            m_sending = false;
            stopPlayback();
            return;
        }
        // A copy: the movie may be replaced while it is sent.
        const QByteArray data = packet.strData.toByteArray();
        m_movie.PlaybackIndex = index + 1;
        m_client.send(data);
    }
    m_sending = false;
}

void Player::stopPlayback() {
    haltClock();
    m_movie.PlaybackIndex = 1;
    m_movie.MoviePackets.clear();
    // Playback mode stays on and the client's next login gets the movie list again, so one movie
    // can follow another without a trip to the window. A listener the client side has already
    // reopened (after the client left) is kept as it is.
    if (m_client.state() != LinkState::Listening) {
        closeAndListen();
    }
    Q_EMIT playbackEnded();
}

void Player::haltClock() {
    m_playing = false;
    m_timer->stop();
    m_tickPlanned = false;
    // A seek ends with its movie.
    m_modes.endSeeking();
}

void Player::closeAndListen() {
    m_client.close();
    if (m_client.state() != LinkState::Listening && !m_client.listen()) {
        m_log.append("Could not listen for the client again: " + m_client.errorString().toUtf8());
    }
}

void Player::onClientBytesWritten() {
    if (m_playing && m_movie.PlaybackSpeed == kSeekSpeed) {
        sendDuePackets(m_tickCount());
    }
}

void Player::onClientDisconnected() {
    cancelLoad("its client has gone.");
    // Found at once rather than at the next due packet, which a paused movie would never reach.
    if (m_playing) {
        stopPlayback();
    }
}

} // namespace kinorell
