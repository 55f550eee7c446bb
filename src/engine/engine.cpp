#include "engine/engine.h"

#include "core/client_attachment.h"
#include "core/log.h"
#include "core/prompter.h"
#include "player/player.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "proxy/tcp_client_link.h"
#include "proxy/tcp_server_link.h"
#include "recorder/movie_journal.h"
#include "recorder/recording_control.h"

#include <chrono>

#include <QPointer>

namespace kinorell {

namespace {

std::function<std::uint32_t()> steadyTickCount() {
    return [] {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // The tick count wraps at 2^32 ms; every user of it takes differences modulo 2^32.
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    };
}

ServerSideConfig serverSideConfig(const EngineConfig& config) {
    ServerSideConfig result;
    result.loginServerPorts = config.loginServerPorts;
    result.reconnectIntervalMs = config.reconnectIntervalMs;
    result.reconnectLimitMs = config.reconnectLimitMs;
    return result;
}

EngineConfig withClock(EngineConfig config) {
    if (!config.tickCount) {
        config.tickCount = steadyTickCount();
    }
    return config;
}

} // namespace

class Engine::Private final : public PlaybackBranch {
public:
    Private(State& record, EngineConfig engineConfig, Prompter& windowPrompter,
            platform::ClientLocator& locator)
        : state(record)
        , config(withClock(std::move(engineConfig)))
        , prompter(windowPrompter)
        , log(config.movieFolder)
        , attachment(state, locator, log)
        , clientLink(config.listenAddress, config.listenPort)
        , recorder(state, prompter, config.movieFolder, movieFileName, config.tickCount)
        , player(state, clientLink, log, config.movieFolder, config.tickCount)
        , serverSide(state, clientLink, serverLink, log, recorder, movieFileName,
                     serverSideConfig(config))
        , clientSide(state, clientLink, serverSide, *this, log) {}

    [[nodiscard]] bool isPlayingMovie() const override { return player.isPlayingMovie(); }
    void answerLogin() override { player.answerLogin(); }
    void startMovie(const QByteArray& gameWorldLogin) override {
        player.startMovie(gameWorldLogin);
    }

    State& state;
    EngineConfig config;
    Prompter& prompter;
    Log log;
    ClientAttachment attachment;
    QString movieFileName;
    TcpClientLink clientLink;
    TcpServerLink serverLink;
    Recorder recorder;
    Player player;
    ServerSide serverSide;
    ClientSide clientSide;
};

Engine::Engine(State& state, EngineConfig config, Prompter& prompter,
               platform::ClientLocator& clientLocator, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(state, std::move(config), prompter, clientLocator)) {
    if (d->config.journalFlushIntervalMs > 0) {
        RecordingJournalSettings journal;
        journal.log = &d->log;
        journal.flushIntervalMs = d->config.journalFlushIntervalMs;
        d->recorder.protectWithJournal(std::move(journal));
    }
    connect(&d->recorder, &Recorder::recordingChanged, this, &Engine::recordingChanged);
    // Record while a movie plays: the movie ends there, and the windows show Play again.
    connect(&d->recorder, &Recorder::playbackModeSwitchedOff, this, [this] {
        d->player.playbackModeSwitchedOff();
        Q_EMIT playbackModeChanged(false);
    });
    connect(&d->recorder, &Recorder::movieFileNameChanged, this, &Engine::movieFileNameChanged);
    connect(&d->recorder, &Recorder::movieSaved, this, &Engine::movieSaved);
    connect(&d->player, &Player::playbackModeChanged, this, &Engine::playbackModeChanged);
    connect(&d->player, &Player::recordingStopped, this, [this] {
        d->recorder.recordingAbandoned();
        Q_EMIT recordingChanged(false);
    });
    connect(&d->player, &Player::seekingChanged, this, &Engine::seekingChanged);
    connect(&d->player, &Player::playbackEnded, this, &Engine::playbackEnded);
}

Engine::~Engine() = default;

const State& Engine::state() const {
    return d->state;
}

const EngineConfig& Engine::config() const {
    return d->config;
}

State& Engine::settings() {
    return d->state;
}

void Engine::activate() {
    const ClientAttachment::Activation result = d->attachment.activate();
    if (result.wrongClient) {
        d->prompter.message(QStringLiteral("Error"),
                            QStringLiteral("Wrong Tibia client, aborting."), Prompter::Icon::Error,
                            [self = QPointer<Engine>(this)] {
                                if (self) {
                                    Q_EMIT self->quitRequested();
                                }
                            });
        return;
    }
    for (int i = 0; i < result.failedWrites; ++i) {
        d->prompter.message(QStringLiteral("Kinorell"),
                            QStringLiteral("An error occured when writing to the process!"),
                            Prompter::Icon::Error);
    }
    d->clientLink.close();
    if (!d->clientLink.listen()) {
        // Without the listening the client's next login finds nobody: say so rather than
        // leave the user waiting.
        d->prompter.message(QStringLiteral("Kinorell"),
                            QStringLiteral("Kinorell cannot listen for the game client on %1 "
                                           "port %2: %3")
                                .arg(d->config.listenAddress.toString())
                                .arg(d->clientLink.listenPort())
                                .arg(d->clientLink.errorString()),
                            Prompter::Icon::Error);
    }
}

void Engine::toggleRecording() {
    d->recorder.toggleRecording();
}

void Engine::togglePlayback() {
    d->player.togglePlayback();
}

void Engine::setSpeed(int sliderValue) {
    d->player.setSpeed(sliderValue);
}

void Engine::goOrStopSeek() {
    d->player.goOrStopSeek();
}

void Engine::setMovieFileName(const QString& name) {
    d->movieFileName = name;
}

const QString& Engine::movieFileName() const {
    return d->movieFileName;
}

void Engine::setSeekTarget(const QString& percent) {
    d->player.setSeekTarget(percent);
}

const QString& Engine::seekTarget() const {
    return d->player.seekTarget();
}

bool Engine::isSeeking() const {
    return d->player.isSeeking();
}

bool Engine::isPlayingMovie() const {
    return d->player.isPlayingMovie();
}

bool Engine::isListening() const {
    const LinkState state = d->clientLink.state();
    return state == LinkState::Listening || state == LinkState::Connected;
}

std::uint16_t Engine::listeningPort() const {
    return d->clientLink.listenPort();
}

bool Engine::isAskingForMovieName() const {
    return d->recorder.isAskingForName();
}

bool Engine::refreshRedirection() {
    return d->attachment.redirectionActive();
}

void Engine::recoverJournals() {
    auto recovery = std::make_shared<JournalRecovery>();
    threadPoolRunner(this)(
        [folder = d->config.movieFolder, recovery] {
            *recovery = kinorell::recoverJournals(folder);
        },
        [this, recovery] {
            for (const QString& line : std::as_const(recovery->logLines)) {
                d->log.append(line.toLocal8Bit());
            }
            if (!recovery->movies.isEmpty()) {
                d->prompter.message(
                    QStringLiteral("Kinorell"),
                    QStringLiteral("Recordings that an earlier run of Kinorell did not save are "
                                   "now movies:\n\n%1")
                        .arg(recovery->movies.join(QLatin1Char('\n'))),
                    Prompter::Icon::Information);
            }
            Q_EMIT journalsRecovered(recovery->movies);
        });
}

void Engine::shutDown() {
    d->attachment.writeBack();
}

} // namespace kinorell
