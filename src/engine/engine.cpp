#include "engine/engine.h"

#include "core/activation.h"
#include "core/client_attachment.h"
#include "core/found_entries.h"
#include "core/log.h"
#include "core/log_file_sink.h"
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

#include <QDir>
#include <QFileInfo>

namespace kinorell {

namespace {

ActivationConfig activationConfig(const EngineConfig& config) {
    ActivationConfig result;
    result.listenAddress = config.listenAddress;
    result.listenPort = config.listenPort;
    result.portHolder = [](const QHostAddress& address, std::uint16_t port) {
        return platform::tcpPortHolder(address.toString(), port);
    };
    return result;
}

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
    if (!config.makeClientLink) {
        config.makeClientLink = [](const QHostAddress& address, std::uint16_t port) {
            return std::make_unique<TcpClientLink>(address, port);
        };
    }
    if (!config.makeServerLink) {
        config.makeServerLink = [] {
            return std::make_unique<TcpServerLink>();
        };
    }
    if (!config.timers) {
        config.timers = eventLoopTimers();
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
        , log(config.makeLogSink ? config.makeLogSink() : logFile())
        , settingsStore(config.settingsFile)
        , foundEntries(config.settingsFile.isEmpty()
                           ? QString()
                           : QFileInfo(config.settingsFile).absolutePath())
        , attachment(state.attachment, state.settings, locator, log, &foundEntries)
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
                     config.timers)
        , activation(
              attachment, state.settings, listener(), prompter, log, [this] { saveSettings(); },
              activationConfig(config)) {}

    /// Activate's view of the client-side socket.
    ClientListener listener() {
        ClientListener ops;
        ops.setPort = [this](std::uint16_t port) {
            clientLink->setListenPort(port);
        };
        ops.listen = [this] {
            clientLink->close();
            return clientLink->listen();
        };
        ops.port = [this] {
            return clientLink->listenPort();
        };
        ops.isListening = [this] {
            const LinkState linkState = clientLink->state();
            return linkState == LinkState::Listening || linkState == LinkState::Connected;
        };
        ops.errorString = [this] {
            return clientLink->errorString();
        };
        return ops;
    }

    /// The log file in the data folder. Should something other than a plain file take its place
    /// while Kinorell runs, the user hears of it once.
    std::unique_ptr<LogSink> logFile() {
        return std::make_unique<LogFileSink>(config.movieFolder, [this](const QString& why) {
            prompter.message(
                QStringLiteral("Kinorell"),
                QStringLiteral("Kinorell no longer writes its log \"%1\": %2. Only a plain file "
                               "of its own is written there; to keep the log and the movies in "
                               "another folder, start Kinorell with --folder FOLDER.")
                    .arg(
                        QDir::toNativeSeparators(
                            QDir(config.movieFolder).filePath(QString::fromLatin1(Log::kFileName))),
                        why),
                Prompter::Icon::Warning);
        });
    }

    /// Writes the settings as the record holds them; one log line for the first failure of a run.
    void saveSettings() {
        QString why;
        if (!settingsStore.save(state.settings, &why) && !settingsSaveFailureLogged) {
            settingsSaveFailureLogged = true;
            log.append(QStringLiteral("The settings could not be written to %1: %2.")
                           .arg(settingsStore.filePath(), why)
                           .toLocal8Bit());
        }
    }

    State& state;
    EngineConfig config;
    Prompter& prompter;
    Log log;
    SettingsStore settingsStore;
    bool settingsSaveFailureLogged = false;
    FoundEntriesStore foundEntries;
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
    Activation activation;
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
    connect(&d->activation, &Activation::loginServerChanged, this, &Engine::loginServerChanged);
    connect(&d->activation, &Activation::quitRequested, this, &Engine::quitRequested);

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
    d->activation.activate();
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
