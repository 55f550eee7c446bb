#include "engine/engine.h"

#include "core/client_attachment.h"
#include "core/log.h"
#include "core/prompter.h"
#include "core/settings_store.h"
#include "core/tick_count.h"
#include "engine/recorder_joint.h"
#include "platform/port_holder.h"
#include "player/player.h"
#include "proxy/client_connection.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "proxy/tcp_client_link.h"
#include "proxy/tcp_server_link.h"
#include "recorder/movie_journal.h"
#include "recorder/recording_control.h"

#include <utility>

#include <QFile>
#include <QPointer>

namespace kinorell {

namespace {

ServerSideConfig serverSideConfig(const EngineConfig& config) {
    ServerSideConfig result;
    result.loginServerPorts = config.loginServerPorts;
    result.reconnectIntervalMs = config.reconnectIntervalMs;
    result.reconnectLimitMs = config.reconnectLimitMs;
    result.timers = config.timers;
    return result;
}

/// Fills in the real clock, sockets and timers where the configuration leaves them out.
EngineConfig withDefaults(EngineConfig config) {
    if (!config.tickCount) {
        config.tickCount = steadyTickCount;
    }
    if (!config.timers) {
        config.timers = eventLoopTimers();
    }
    if (!config.makeClientLink) {
        config.makeClientLink = [timers = config.timers](const QHostAddress& address,
                                                         std::uint16_t port) {
            return std::make_unique<TcpClientLink>(address, port, timers);
        };
    }
    if (!config.makeServerLink) {
        config.makeServerLink = [] {
            return std::make_unique<TcpServerLink>();
        };
    }
    return config;
}

} // namespace

/// Joins the relay to the player (its playback branch) and to the recorder (through the joint),
/// which sit beside it and do not know it.
class Engine::Private {
public:
    Private(State& record, EngineConfig engineConfig, Prompter& windowPrompter,
            platform::ClientLocator& locator)
        : state(record)
        , config(withDefaults(std::move(engineConfig)))
        , prompter(windowPrompter)
        , log(config.movieFolder)
        , settingsStore(config.settingsFile)
        , attachment(state.attachment, state.settings, locator, log)
        , clientLink(config.makeClientLink(config.listenAddress, config.listenPort))
        , serverLink(config.makeServerLink())
        , connection(*clientLink, log)
        , recorder(state.modes, state.settings, movie, prompter, config.movieFolder,
                   config.tickCount)
        , player(state.modes, state.attachment, movie, connection, log, config.movieFolder,
                 config.tickCount)
        , recorderJoint(state.modes, recorder)
        , serverSide(state.settings, state.attachment, connection, *serverLink, log, recorderJoint,
                     serverSideConfig(config))
        , clientSide(state.settings, state.modes, connection, serverSide, player, log,
                     config.timers) {}

    /// Writes the settings as the record holds them; one log line for the first failure of a run.
    void saveSettings() {
        if (!settingsStore.save(state.settings) && !settingsSaveFailureLogged) {
            settingsSaveFailureLogged = true;
            log.append(QStringLiteral("The settings could not be written to %1.")
                           .arg(settingsStore.filePath())
                           .toLocal8Bit());
        }
    }

    /// Closes the client-side socket and listens again on the configured port. A client whose
    /// entries carry the port can be sent anywhere, so for it (`mayMove`) a taken port gives a
    /// free one of the system's choice instead; otherwise a box says why nobody listens.
    void restartListening(bool mayMove) {
        clientLink->close();
        if (config.listenPort != 0) {
            clientLink->setListenPort(config.listenPort);
        }
        if (clientLink->listen()) {
            return;
        }
        const QString error = clientLink->errorString();
        if (mayMove) {
            clientLink->setListenPort(0);
            if (clientLink->listen()) {
                log.append(QStringLiteral("Port %1 is taken; Kinorell listens on %2 port %3.")
                               .arg(config.listenPort)
                               .arg(config.listenAddress.toString())
                               .arg(clientLink->listenPort())
                               .toLocal8Bit());
                return;
            }
            clientLink->setListenPort(config.listenPort);
        }
        // Without the listening the client's next login finds nobody: say so rather than leave
        // the user waiting, and name whoever holds the port when the system can tell.
        QString text =
            QStringLiteral("Kinorell cannot listen for the game client on %1 port %2: %3")
                .arg(config.listenAddress.toString())
                .arg(clientLink->listenPort())
                .arg(error);
        if (const std::optional<QString> holder =
                platform::tcpPortHolder(clientLink->listenPort())) {
            text += QStringLiteral(" (held by %1)").arg(*holder);
        }
        prompter.message(QStringLiteral("Kinorell"), text, Prompter::Icon::Error);
    }

    /// Whether a login server at `host` and `port` is Kinorell's own listening socket: dialling it
    /// would relay the client to itself, round and round.
    [[nodiscard]] bool isKinorellItself(const QByteArray& host, std::uint16_t port) const {
        const LinkState linkState = clientLink->state();
        if (port != clientLink->listenPort() ||
            (linkState != LinkState::Listening && linkState != LinkState::Connected)) {
            return false;
        }
        return host == kLoopbackHostName ||
               QHostAddress(QString::fromLatin1(host)) == config.listenAddress;
    }

    /// Tells the user that the login server is Kinorell itself.
    void refuseToRelayToItself(const QByteArray& host, std::uint16_t port) {
        prompter.message(QStringLiteral("Kinorell"),
                         QStringLiteral("The login server %1:%2 is Kinorell itself (the client "
                                        "still points at Kinorell from an earlier run), so "
                                        "Kinorell will not relay to it. Choose the login server "
                                        "in Options.")
                             .arg(QString::fromLatin1(host))
                             .arg(port),
                         Prompter::Icon::Error);
    }

    State& state;
    EngineConfig config;
    Prompter& prompter;
    Log log;
    SettingsStore settingsStore;
    bool settingsSaveFailureLogged = false;
    ClientAttachment attachment;
    MovieInMemory movie;
    std::unique_ptr<ClientLink> clientLink;
    std::unique_ptr<ServerLink> serverLink;
    ClientConnection connection;
    Recorder recorder;
    Player player;
    RecorderJoint recorderJoint;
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
    // The windows hear of a change of the modes once the player and the recorder have acted on it.
    // The player follows no signal of the modes: it makes its own transitions after acting, and
    // toggleRecording() tells it before the recording's transition. The recorder still follows the
    // end of a recording that Play caused through its own connection, made when it was built.
    const Modes& modes = d->state.modes;
    connect(&modes, &Modes::recordingChanged, this, &Engine::recordingChanged);
    connect(&modes, &Modes::playbackModeChanged, this, &Engine::playbackModeChanged);
    connect(&modes, &Modes::seekingChanged, this, &Engine::seekingChanged);
    connect(&d->recorder, &Recorder::movieFileNameChanged, this, &Engine::movieFileNameChanged);
    connect(&d->recorder, &Recorder::movieSaved, this, &Engine::movieSaved);
    connect(&d->player, &Player::speedChanged, this, &Engine::speedChanged);
    connect(&d->player, &Player::playbackEnded, this, &Engine::playbackEnded);
    connect(&d->player, &Player::playingMovieChanged, this, &Engine::playingMovieChanged);

    if (!d->config.settingsFile.isEmpty()) {
        const SettingsStore::Loaded loaded = d->settingsStore.load();
        if (!loaded.problem.isEmpty()) {
            d->log.append(loaded.problem.toLocal8Bit());
        }
        // The file keeps the choices; the list of login servers stays as the program has it.
        Settings settings = loaded.settings;
        settings.LoginServers = d->state.settings.LoginServers;
        d->state.settings = std::move(settings);
    }
}

Engine::~Engine() = default;

const State& Engine::state() const {
    return d->state;
}

const EngineConfig& Engine::config() const {
    return d->config;
}

const MovieInMemory& Engine::movie() const {
    return d->movie;
}

StatusTexts Engine::statusTexts(bool redirected) const {
    return kinorell::statusTexts(d->state.modes.flags(), d->player.progress(), redirected);
}

const Settings& Engine::settings() const {
    return d->state.settings;
}

void Engine::applySettings(const Settings& settings) {
    d->state.settings = settings;
    // The list of names keeps its placeholder.
    if (d->state.settings.ScrambleNames.empty()) {
        d->state.settings.ScrambleNames.assign(1, QByteArray());
    }
    d->saveSettings();
}

void Engine::addScrambleName(const QByteArray& name) {
    d->state.settings.ScrambleNames.push_back(name);
    d->saveSettings();
}

void Engine::clearScrambleNames() {
    d->state.settings.ScrambleNames.assign(1, QByteArray());
    d->saveSettings();
}

void Engine::activate() {
    const ClientAttachment::Identification found = d->attachment.identify();
    if (found.build == 0) {
        d->prompter.message(QStringLiteral("Error"),
                            QStringLiteral("Wrong Tibia client, aborting."), Prompter::Icon::Error,
                            [self = QPointer<Engine>(this)] {
                                if (self) {
                                    Q_EMIT self->quitRequested();
                                }
                            });
        return;
    }
    // A build whose entries carry the port is sent to the port actually listened on, so the
    // listening comes first there, and may move off a taken port.
    const bool writesPort = d->state.attachment.LoginHostAddresses[found.build].hasPortField;
    if (writesPort) {
        d->restartListening(true);
    }
    const int failedWrites = d->attachment.redirect(d->clientLink->listenPort());
    for (int i = 0; i < failedWrites; ++i) {
        d->prompter.message(QStringLiteral("Kinorell"),
                            QStringLiteral("An error occured when writing to the process!"),
                            Prompter::Icon::Error);
    }
    if (!writesPort) {
        d->restartListening(false);
    }

    Settings& settings = d->state.settings;
    if (found.server && d->isKinorellItself(found.server->host, found.server->port)) {
        d->refuseToRelayToItself(found.server->host, found.server->port);
    } else if (found.server) {
        // The client was pointed at a server of the user's own: logins go there from now on.
        settings.OtherLoginServerHost = found.server->host;
        settings.OtherLoginServerPort = found.server->port;
        settings.SelectedLoginServer = kOtherServerIndex;
        d->log.append("Login server taken from the client: " + found.server->host + ':' +
                      QByteArray::number(found.server->port));
        d->saveSettings();
        Q_EMIT loginServerChanged();
    }
    // A server chosen before (in Options, or taken in an earlier run) may be Kinorell itself too:
    // it is never dialled.
    if (settings.SelectedLoginServer == kOtherServerIndex &&
        d->isKinorellItself(settings.OtherLoginServerHost, settings.OtherLoginServerPort)) {
        if (!found.server || found.server->host != settings.OtherLoginServerHost ||
            found.server->port != settings.OtherLoginServerPort) {
            d->refuseToRelayToItself(settings.OtherLoginServerHost, settings.OtherLoginServerPort);
        }
        settings.SelectedLoginServer = 0;
        d->saveSettings();
        Q_EMIT loginServerChanged();
    }
}

void Engine::toggleRecording() {
    if (!d->state.modes.recording()) {
        // Record ends playback mode: the movie that plays ends, and its client is let go, before
        // the recording starts and empties the movie.
        d->player.recordingStarts();
    }
    d->recorder.toggleRecording();
}

void Engine::togglePlayback() {
    d->player.togglePlayback();
}

void Engine::playMovie(const QString& fileName) {
    d->player.playMovie(QFile::encodeName(fileName));
}

bool Engine::seekToTime(std::int32_t milliseconds) {
    return d->player.seekToTime(milliseconds);
}

PlaybackPosition Engine::playbackPosition() const {
    PlaybackPosition position;
    const QByteArray name = d->player.playingMovieName();
    if (name.isEmpty()) {
        return position;
    }
    position.movie = QFile::decodeName(name);
    position.time = d->player.clock().shownTime();
    position.length = d->movie.MoviePackets.lastTime();
    return position;
}

void Engine::setSpeed(int sliderValue) {
    d->player.setSpeed(sliderValue);
}

int Engine::speed() const {
    return d->player.sliderValue();
}

void Engine::goOrStopSeek() {
    d->player.goOrStopSeek();
}

void Engine::setMovieFileName(const QString& name) {
    d->recorder.setMovieFileName(name);
}

const QString& Engine::movieFileName() const {
    return d->recorder.movieFileName();
}

void Engine::setSeekTarget(const QString& percent) {
    d->player.setSeekTarget(percent);
}

const QString& Engine::seekTarget() const {
    return d->player.seekTarget();
}

bool Engine::isSeeking() const {
    return d->state.modes.seeking();
}

bool Engine::isPlayingMovie() const {
    return d->player.isPlayingMovie();
}

bool Engine::isListening() const {
    const LinkState state = d->clientLink->state();
    return state == LinkState::Listening || state == LinkState::Connected;
}

std::uint16_t Engine::listeningPort() const {
    return d->clientLink->listenPort();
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
