// The demo: Kinorell's main job from end to end, headless, with every peer simulated in this
// process. It relays a short game between a simulated client and simulated servers, records it,
// saves it, and plays the movie back into the client, saying what happens at each step.

#include "sim/demo.h"

#include "core/prompter.h"
#include "core/state.h"
#include "engine/engine.h"
#include "movie/movie_file.h"
#include "sim/cli.h"
#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/in_memory_client.h"
#include "sim/login_server.h"

#include <functional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace kinorell::sim {
namespace {

void step(const QString& line) {
    say(QStringLiteral("\n== ") + line);
}

QString latin(const QByteArray& bytes) {
    QByteArray shown = bytes;
    shown.replace('\0', '*'); // blanked names show as stars
    shown.replace('\n', ' ');
    return QString::fromLatin1(shown);
}

/// The speaker and the words of a talk message as the simulated server lays it out (type, id,
/// speaker, kind, position, words), or nothing when it does not read that way.
QString talkText(const QByteArray& message) {
    const auto stringAt = [&message](qsizetype at, QByteArray& out) {
        if (at + 2 > message.size()) {
            return qsizetype(-1);
        }
        const qsizetype length = static_cast<std::uint8_t>(message[at]) |
                                 (static_cast<std::uint8_t>(message[at + 1]) << 8);
        if (at + 2 + length > message.size()) {
            return qsizetype(-1);
        }
        out = message.mid(at + 2, length);
        return at + 2 + length;
    };
    QByteArray speaker;
    QByteArray words;
    const qsizetype afterSpeaker = stringAt(7, speaker);
    if (afterSpeaker < 0 || stringAt(afterSpeaker + 6, words) < 0) {
        return {};
    }
    return QStringLiteral(" %1: \"%2\"").arg(latin(speaker), latin(words));
}

QString describe(const QByteArray& message) {
    const int type = message.size() > 2 ? static_cast<std::uint8_t>(message[2]) : -1;
    QString what;
    switch (type) {
    case 0x0A:
        what = message.size() > 400
                   ? QStringLiteral("first game data (player, map, skills, VIP list)")
                   : QStringLiteral("message box \"%1\"")
                         .arg(latin(messageText(message).value_or("")));
        break;
    case 0x14:
        what = QStringLiteral("message box \"%1\"").arg(latin(messageText(message).value_or("")));
        break;
    case 0xAA:
        what = QStringLiteral("talk") + talkText(message);
        break;
    case 0x6A:
        what = QStringLiteral("a creature appears");
        break;
    case 0x8C:
        what = QStringLiteral("a creature's health");
        break;
    case 0xB4:
        what = QStringLiteral("status text \"%1\"").arg(latin(messageText(message).value_or("")));
        break;
    default:
        what = QStringLiteral("message");
        break;
    }
    return QStringLiteral("%1 (type 0x%2, %3 bytes)")
        .arg(what)
        .arg(type, 2, 16, QLatin1Char('0'))
        .arg(message.size());
}

/// The windows' part, played by the demo: boxes are printed, the "Save as" question is answered.
class PrintingPrompter final : public Prompter {
public:
    void message(const QString& title, const QString& text, Icon,
                 std::function<void()> dismissed) override {
        say(QStringLiteral("   [message box \"%1\"] %2").arg(title, text));
        if (dismissed) {
            QTimer::singleShot(0, std::move(dismissed));
        }
    }
    void askText(const QString& title, const QString& prompt,
                 std::function<void(const QString&)> answered) override {
        say(QStringLiteral("   [%1] %2: demo").arg(title, prompt));
        QTimer::singleShot(0,
                           [answered = std::move(answered)] { answered(QStringLiteral("demo")); });
    }
};

/// The demo's steps, run one after another from the event loop.
class Demo : public QObject {
public:
    Demo(const QString& folder, int messages, int speed)
        : m_folder(folder)
        , m_speed(speed) {
        GameScript script;
        script.messageCount = messages;
        script.minGapMs = 50;
        script.maxGapMs = 250;
        m_game.setScript(script);
    }

    int run() {
        QTimer::singleShot(120000, this,
                           [this] { fail(QStringLiteral("the demo took too long")); });
        QTimer::singleShot(0, this, [this] { startPeers(); });
        return QCoreApplication::exec();
    }

private:
    void fail(const QString& why) {
        say(QStringLiteral("\nDEMO FAILED: ") + why);
        QCoreApplication::exit(1);
    }

    void startPeers() {
        step(QStringLiteral("1. The simulated game servers start"));
        if (!m_game.listen() || !m_login.listen()) {
            return fail(QStringLiteral("cannot listen on 127.0.0.1"));
        }
        m_login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, m_game.port()},
                               {"Brisa Moon", "Simera", {127, 0, 0, 1}, m_game.port()}});
        say(QStringLiteral("   login server on 127.0.0.1:%1, game server (world Simera) on "
                           "127.0.0.1:%2")
                .arg(m_login.port())
                .arg(m_game.port()));
        say(QStringLiteral("   the game server's script: %1 messages naming Aldric, Brisa Moon and "
                           "Corvin, a VIP list of %2 names")
                .arg(m_game.script().messageCount + 1)
                .arg(m_game.script().vipNames.size()));

        step(QStringLiteral("2. Kinorell starts and is activated"));
        m_state.settings.LoginServers[0] = "127.0.0.1";
        m_state.settings.BlockVipOption = true;
        m_state.settings.ScrambleNames = {{}, "Brisa Moon"};
        EngineConfig config;
        config.movieFolder = m_folder;
        config.listenPort = 0;
        config.loginServerPorts[0] = m_login.port();
        m_engine = std::make_unique<Engine>(m_state, config, m_prompter, m_locator);
        m_engine->activate();
        m_engine->setMovieFileName(QStringLiteral("demo"));
        say(QStringLiteral("   the client's login host now reads \"%1\"; Kinorell listens on "
                           "127.0.0.1:%2")
                .arg(QString::fromLatin1(m_locator.loginHost(1)))
                .arg(m_engine->listeningPort()));
        say(QStringLiteral("   options: block the VIP list, blank the name \"Brisa Moon\"; the "
                           "movie will be %1")
                .arg(QDir(m_folder).filePath(QStringLiteral("demo.rec"))));

        step(QStringLiteral("3. Record is pressed; the client logs in through Kinorell"));
        m_engine->toggleRecording();
        connect(&m_client, &SimClient::loginReplyReceived, this, [this] { onLoginReply(); });
        connect(&m_client, &SimClient::messageReceived, this,
                [this](const QByteArray& message) { onMessage(message); });
        m_client.login(QStringLiteral("127.0.0.1"), m_engine->listeningPort(), 0, "");
    }

    void onLoginReply() {
        const LoginReplyContents& reply = *m_client.loginReply();
        if (!reply.hasCharacterList) {
            return fail(
                QStringLiteral("the login was answered with \"%1\"").arg(latin(reply.motd)));
        }
        say(QStringLiteral("   message of the day: \"%1\"").arg(latin(reply.motd)));
        for (const SimCharacter& character : reply.characters) {
            say(QStringLiteral("   character \"%1\" on %2, which the client now finds at "
                               "%3.%4.%5.%6:%7")
                    .arg(latin(character.name), latin(character.world))
                    .arg(character.address[0])
                    .arg(character.address[1])
                    .arg(character.address[2])
                    .arg(character.address[3])
                    .arg(character.port));
        }
        if (m_phase == Phase::Relaying) {
            QTimer::singleShot(0, this, [this] {
                step(QStringLiteral("4. The client enters the game as Aldric; Kinorell relays and "
                                    "records"));
                m_phase = Phase::InGame;
                m_client.enterGame("Aldric");
            });
        } else if (m_phase == Phase::PlaybackLogin) {
            QTimer::singleShot(0, this, [this] {
                step(QStringLiteral("8. The client picks \"demo.rec\"; the movie plays at speed %1")
                         .arg(m_speed));
                m_phase = Phase::Watching;
                m_played = 0;
                m_watch.start();
                m_client.enterGame(QStringLiteral("127.0.0.1"), m_engine->listeningPort(),
                                   "demo.rec");
            });
        }
    }

    void onMessage(const QByteArray& message) {
        if (m_phase == Phase::Relaying && !m_client.loginReply()) {
            say(QStringLiteral("   the client shows: %1").arg(describe(message)));
        } else if (m_phase == Phase::InGame) {
            ++m_relayed;
            say(QStringLiteral("   relayed %1").arg(describe(message)));
            if (m_relayed == 1) {
                say(QStringLiteral("     the server sent %1 bytes; the VIP list was cut out on "
                                   "the way")
                        .arg(m_game.sent().value(0).size()));
            } else if (m_game.sent().value(m_relayed - 1).contains("Brisa Moon") &&
                       !message.contains("Brisa Moon")) {
                say(QStringLiteral(
                    "     the server named \"Brisa Moon\"; the client sees zero bytes "
                    "in its place"));
            }
            if (m_relayed == m_game.script().messageCount + 1) {
                QTimer::singleShot(0, this, [this] { tryLogout(); });
            }
        } else if (m_phase == Phase::LoggingOut) {
            say(QStringLiteral("   the client shows: %1").arg(describe(message)));
            QTimer::singleShot(0, this, [this] { stopRecording(); });
        } else if (m_phase == Phase::Watching) {
            ++m_played;
            say(QStringLiteral("   %1 ms: played %2")
                    .arg(m_watch.elapsed(), 5)
                    .arg(describe(message)));
        }
    }

    void tryLogout() {
        step(QStringLiteral("5. The client tries to log out while Kinorell records"));
        m_phase = Phase::LoggingOut;
        m_client.logout();
    }

    void stopRecording() {
        step(QStringLiteral("6. Stop Recording is pressed: the movie is saved"));
        m_phase = Phase::Saving;
        connect(m_engine.get(), &Engine::movieSaved, this,
                [this](const QString& path) { onSaved(path); });
        m_engine->toggleRecording();
    }

    void onSaved(const QString& path) {
        Movie movie;
        QString error;
        if (!readMovieFile(path, movie, &error)) {
            return fail(QStringLiteral("the saved movie does not read back: ") + error);
        }
        m_recordedMs = movie.lastTime();
        m_packets = movie.packetCount();
        say(QStringLiteral("   saved %1: %2 bytes, %3 packets over %4 ms")
                .arg(path)
                .arg(QFileInfo(path).size())
                .arg(m_packets)
                .arg(m_recordedMs));
        say(QStringLiteral("   now the client may leave: it logs out"));
        m_client.logout();
        connect(&m_client, &SimClient::disconnected, this, [this] {
            if (m_phase == Phase::Saving) {
                QTimer::singleShot(0, this, [this] { startPlayback(); });
            }
        });
    }

    void startPlayback() {
        step(QStringLiteral("7. Play is pressed; the client logs in again and gets the movies"));
        m_phase = Phase::PlaybackLogin;
        m_engine->togglePlayback();
        m_engine->setSpeed(m_speed);
        connect(m_engine.get(), &Engine::playbackEnded, this, [this] { onPlaybackEnded(); });
        connect(&m_client, &SimClient::disconnected, this, [this] {
            if (m_phase == Phase::Watching) {
                finishWhenAllIsIn();
            }
        });
        m_client.login(QStringLiteral("127.0.0.1"), m_engine->listeningPort(), 0, "");
    }

    void onPlaybackEnded() {
        m_ended = true;
        finishWhenAllIsIn();
    }

    /// The end of playback closes the client's connection; packets sent just before it are still
    /// on their way when the engine reports the end, so the summary waits for the close too.
    void finishWhenAllIsIn() {
        if (!m_ended || m_client.isConnected()) {
            return;
        }
        step(QStringLiteral("9. The movie is over and Kinorell lets the client go"));
        say(QStringLiteral("   %1 of %2 packets played in %3 ms (%4 ms recorded, speed %5)")
                .arg(m_played)
                .arg(m_packets)
                .arg(m_watch.elapsed())
                .arg(m_recordedMs)
                .arg(m_speed));
        say(QStringLiteral("   Kinorell's log: %1")
                .arg(QDir(m_folder).filePath(QStringLiteral("Kinorell.log"))));
        if (m_played != m_packets) {
            return fail(QStringLiteral("not every packet was played"));
        }
        say(QStringLiteral("\nDemo complete."));
        QCoreApplication::exit(0);
    }

    enum class Phase { Relaying, InGame, LoggingOut, Saving, PlaybackLogin, Watching };

    QString m_folder;
    int m_speed;
    State m_state;
    PrintingPrompter m_prompter;
    InMemoryClientLocator m_locator;
    SimLoginServer m_login;
    SimGameServer m_game;
    SimClient m_client;
    std::unique_ptr<Engine> m_engine;
    Phase m_phase = Phase::Relaying;
    int m_relayed = 0;
    int m_played = 0;
    int m_packets = 0;
    bool m_ended = false;
    std::int32_t m_recordedMs = 0;
    QElapsedTimer m_watch;
};

} // namespace

int runDemo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Relays a short simulated game through Kinorell, records it, saves it and plays it back, "
        "all on 127.0.0.1, printing each step."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("folder"),
         QStringLiteral("Folder for the movie and the log (default: a new temporary folder)."),
         QStringLiteral("path")},
        {QStringLiteral("messages"), QStringLiteral("Game messages after the first (default 12)."),
         QStringLiteral("n"), QStringLiteral("12")},
        {QStringLiteral("speed"), QStringLiteral("Playback speed, 1 to 20 (default 2)."),
         QStringLiteral("n"), QStringLiteral("2")},
    });
    if (const int exitCode = parseOptions(parser, args); exitCode >= 0) {
        return exitCode;
    }
    bool messagesOk = false;
    bool speedOk = false;
    const int messages = parser.value(QStringLiteral("messages")).toInt(&messagesOk);
    const int speed = parser.value(QStringLiteral("speed")).toInt(&speedOk);
    if (!messagesOk || messages < 1 || messages > 1000 || !speedOk || speed < 1 || speed > 20) {
        say(QStringLiteral("kinorell-sim demo: --messages takes 1 to 1000, --speed 1 to 20"));
        return 2;
    }

    QTemporaryDir temporary;
    temporary.setAutoRemove(false); // the movie and the log stay for the newcomer to look at
    QString folder = parser.value(QStringLiteral("folder"));
    if (folder.isEmpty()) {
        if (!temporary.isValid()) {
            say(QStringLiteral("kinorell-sim demo: cannot make a temporary folder"));
            return 1;
        }
        folder = temporary.path();
    } else if (!QDir().mkpath(folder)) {
        say(QStringLiteral("kinorell-sim demo: cannot make the folder %1").arg(folder));
        return 1;
    } else {
        temporary.remove();
    }
    Demo demo(QDir(folder).absolutePath(), messages, speed);
    return demo.run();
}

} // namespace kinorell::sim
