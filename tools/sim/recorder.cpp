// A headless Kinorell that records: the engine, activated against a client in memory, relaying to
// a login server on 127.0.0.1 with Record pressed, until it is ended from outside. What a crash
// leaves of its recording is what the next start recovers.

#include "sim/recorder.h"

#include "core/prompter.h"
#include "core/state.h"
#include "engine/engine.h"
#include "platform/linux/linux_client_process.h"
#include "sim/cli.h"
#include "sim/in_memory_client.h"

#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace kinorell::sim {
namespace {

/// Boxes are printed; the "Save as" question is cancelled.
class PrintingPrompter final : public Prompter {
public:
    void message(const QString& title, const QString& text, Icon,
                 std::function<void()> dismissed) override {
        say(QStringLiteral("message box \"%1\": %2").arg(title, text));
        if (dismissed) {
            QTimer::singleShot(0, std::move(dismissed));
        }
    }
    void askText(const QString&, const QString&,
                 std::function<void(const QString&)> answered) override {
        QTimer::singleShot(0, [answered = std::move(answered)] { answered(QString()); });
    }
};

} // namespace

int runRecorder(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Kinorell's engine without windows: recovers the recordings an earlier run left, then "
        "relays the client's logins to a login server on 127.0.0.1 and records the game, until it "
        "is ended."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("login-port"), QStringLiteral("Port of the login server (default 7171)."),
         QStringLiteral("port")},
        {QStringLiteral("port"),
         QStringLiteral("Port to listen on for the client (default 0: any free port)."),
         QStringLiteral("port")},
        {QStringLiteral("folder"), QStringLiteral("Folder of the movies and the log."),
         QStringLiteral("path")},
        {QStringLiteral("name"), QStringLiteral("Name the movie is saved under (default game)."),
         QStringLiteral("name"), QStringLiteral("game")},
        {QStringLiteral("settings"),
         QStringLiteral("Settings file; what Activate finds in the client is kept beside it "
                        "(default: none, nothing is kept)."),
         QStringLiteral("file")},
        {QStringLiteral("proc"),
         QStringLiteral("Activate the client process found in this /proc (default: a client in "
                        "memory)."),
         QStringLiteral("path")},
    });
    parser.process(args);
    bool ok = true;
    const int loginPort = numberOption(parser, QStringLiteral("login-port"), 7171, 1, 65535, ok);
    const int port = numberOption(parser, QStringLiteral("port"), 0, 0, 65535, ok);
    const QString folder = parser.value(QStringLiteral("folder"));
    if (!ok || folder.isEmpty() || !QDir().mkpath(folder)) {
        say(QStringLiteral("kinorell-sim recorder: give --folder, a folder that can be made"));
        return 2;
    }

    State state;
    state.settings.LoginServers[0] = "127.0.0.1";
    EngineConfig config;
    config.movieFolder = QDir(folder).absolutePath();
    config.listenPort = static_cast<std::uint16_t>(port);
    config.loginServerPorts[0] = static_cast<std::uint16_t>(loginPort);
    config.settingsFile = parser.value(QStringLiteral("settings"));
    PrintingPrompter prompter;
    InMemoryClientLocator inMemory;
    std::unique_ptr<platform::LinuxClientLocator> processes;
    if (parser.isSet(QStringLiteral("proc"))) {
        processes =
            std::make_unique<platform::LinuxClientLocator>(parser.value(QStringLiteral("proc")));
    }
    platform::ClientLocator& locator =
        processes ? static_cast<platform::ClientLocator&>(*processes) : inMemory;
    Engine engine(state, config, prompter, locator);
    QObject::connect(&engine, &Engine::journalsRecovered, [](const QStringList& movies) {
        say(QStringLiteral("recovered %1 movie(s)").arg(movies.size()));
    });
    engine.recoverJournals();
    engine.activate();
    if (!engine.isListening()) {
        return 1;
    }
    engine.setMovieFileName(parser.value(QStringLiteral("name")));
    engine.toggleRecording();
    say(QStringLiteral("recording; relay listening on 127.0.0.1:%1").arg(engine.listeningPort()));
    return QCoreApplication::exec();
}

} // namespace kinorell::sim
