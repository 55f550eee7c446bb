#pragma once

// The contract between the windows and everything that happens behind them. The windows forward
// clicks here and draw the modes, the settings and the status texts it gives; the engine owns the
// relay, recording and playback, and the movie in memory.

#include "core/settings.h"
#include "core/state.h"
#include "core/status_text.h"
#include "movie/movie_in_memory.h"
#include "proxy/link.h"
#include "proxy/relay_timer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kinorell {

class LogSink;
class Prompter;
namespace platform {
class ClientLocator;
}

/// Where the engine meets the world. The defaults are the program's real values; tests pass
/// ephemeral ports, temporary folders and fakes.
struct EngineConfig {
    /// The program's folder: movies ("*.rec") and the log live here.
    QString movieFolder;
    /// The client-side socket listens here only: never on all interfaces.
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    std::uint16_t listenPort = kGamePort;
    /// The port of each login server of Settings::LoginServers (the host names are settings).
    std::array<std::uint16_t, 5> loginServerPorts = {kGamePort, kGamePort, kGamePort, kGamePort,
                                                     kTestServerPort};
    /// Reconnecting to a server that cannot be reached: how often, and for how long at most.
    int reconnectIntervalMs = 500;
    int reconnectLimitMs = 15000;
    /// The settings file (SettingsStore::defaultFilePath() for the program). Empty: the settings
    /// live for the run only. What Activate finds in the client is kept beside it until it has
    /// been put back.
    QString settingsFile;
    /// The millisecond tick count; the steady clock of the machine when not set.
    std::function<std::uint32_t()> tickCount;
    /// A recording is journaled beside the movies and pushed to the disk this often, in
    /// milliseconds, while packets come; 0 records in memory only.
    int journalFlushIntervalMs = 1000;
    /// Makes the link towards the game client, to listen at the address and port given; a TCP
    /// socket when not set. With fake links and timers the engine's wiring runs without a socket
    /// or a wait.
    std::function<std::unique_ptr<ClientLink>(const QHostAddress& address, std::uint16_t port)>
        makeClientLink;
    /// Makes the link towards the servers; a TCP socket when not set.
    std::function<std::unique_ptr<ServerLink>()> makeServerLink;
    /// Makes the relay's timers (reconnecting, giving up, a client's first message); the event
    /// loop's when not set.
    RelayTimerFactory timers;
    /// Where the log's lines go: the log file in movieFolder when not set (a box says so once when
    /// something other than a plain file takes the log's place).
    std::function<std::unique_ptr<LogSink>()> makeLogSink;
};

class Engine : public QObject {
    Q_OBJECT

public:
    Engine(State& state, EngineConfig config, Prompter& prompter,
           platform::ClientLocator& clientLocator, QObject* parent = nullptr);
    ~Engine() override;

    /// The settings, the attached client and the modes, to read.
    [[nodiscard]] const State& state() const;
    [[nodiscard]] const EngineConfig& config() const;
    /// The movie being recorded or played.
    [[nodiscard]] const MovieInMemory& movie() const;
    /// What the status panel shows now; `redirected` as refreshRedirection() found it.
    [[nodiscard]] StatusTexts statusTexts(bool redirected) const;

    // The settings of the Options window. Each change is written to the settings file at once.

    [[nodiscard]] const Settings& settings() const;
    void applySettings(const Settings& settings);
    void addScrambleName(const QByteArray& name);
    void clearScrambleNames();

    // Commands: the clicks and edits of the main window.

    /// "Activate": attach to the client, redirect its login hosts, listen for it. A login server of
    /// the user's own found in the client becomes the selected "other server".
    void activate();
    /// "Record" / "Stop Recording".
    void toggleRecording();
    /// "Play" / "Stop".
    void togglePlayback();
    /// The speed slider's value, 0 to 20; also what playback resumes at after a seek.
    void setSpeed(int sliderValue);
    /// The speed playback runs at: the slider's last value, or the one a command in the game set.
    [[nodiscard]] int speed() const;
    /// "Go" / "Stop" of the seek controls.
    void goOrStopSeek();
    /// The movie file-name box ("Save file as:").
    void setMovieFileName(const QString& name);
    [[nodiscard]] const QString& movieFileName() const;
    /// The seek target box ("Fast forward to:").
    void setSeekTarget(const QString& percent);
    [[nodiscard]] const QString& seekTarget() const;

    // What the controls show.

    /// A seek runs: the seek box and slider are disabled and the Go button reads "Stop".
    [[nodiscard]] bool isSeeking() const;
    /// A movie is being fed to the client.
    [[nodiscard]] bool isPlayingMovie() const;
    /// The client-side socket listens or holds the client.
    [[nodiscard]] bool isListening() const;
    /// The port the client-side socket listens on: the configured one, or the one the system
    /// chose at the first listen when the configured port is 0.
    [[nodiscard]] std::uint16_t listeningPort() const;
    /// Stop Recording is waiting for the answer to its "Save as" question.
    [[nodiscard]] bool isAskingForMovieName() const;

    /// The status panel's read of the client's memory: whether its logins are redirected to
    /// Kinorell. Re-attaches when the read fails, so a client started later is found.
    [[nodiscard]] bool refreshRedirection();

    /// At start-up: turns the journals of recordings that an earlier run left unsaved into movies
    /// named "Recovered <time>.rec", away from the event loop; then logs what it did and names
    /// the movies in one message box. journalsRecovered() follows.
    void recoverJournals();

    /// At the close of the main window: puts the login hosts back into a client whose build this
    /// run identified (what Activate found there, or the first real login host name). Nothing else
    /// runs.
    void shutDown();

Q_SIGNALS:
    void recordingChanged(bool recording);
    void playbackModeChanged(bool playbackMode);
    void seekingChanged(bool seeking);
    /// A command typed in the game client set the speed: the slider must show `sliderValue`.
    void speedChanged(int sliderValue);
    void movieSaved(const QString& path);
    /// Activate changed the login server: it took the client's own, or left one that is Kinorell
    /// itself.
    void loginServerChanged();
    /// The engine changed the file-name box: the name typed at "Save as", or ".rec" appended.
    void movieFileNameChanged(const QString& name);
    /// A movie ended by itself or its client left; playback mode stays on, waiting for a login.
    void playbackEnded();
    /// recoverJournals() is done; `movies` are the movies it made.
    void journalsRecovered(const QStringList& movies);
    /// The program must end now (a client of no known build was found at activation).
    void quitRequested();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kinorell
