#include "sim/commands.h"

#include "sim/cli.h"
#include "sim/client.h"
#include "sim/game_server.h"
#include "sim/login_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

namespace kinorell::sim {
namespace {

QList<QByteArray> listOption(const QCommandLineParser& parser, const QString& name,
                             const QList<QByteArray>& fallback) {
    if (!parser.isSet(name)) {
        return fallback;
    }
    QList<QByteArray> items;
    for (const QString& item : parser.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        items.append(item.toLatin1());
    }
    return items;
}

QString describe(const QByteArray& message) {
    const int type = message.size() > 2 ? static_cast<std::uint8_t>(message[2]) : -1;
    QString line = QStringLiteral("type 0x%1, %2 bytes")
                       .arg(type, 2, 16, QLatin1Char('0'))
                       .arg(message.size());
    if (type == 0x14 || type == 0xB4 || (type == 0x0A && message.size() < 300)) {
        if (auto text = messageText(message)) {
            line += QStringLiteral(": \"%1\"").arg(QString::fromLatin1(*text));
        }
    }
    return line;
}

} // namespace

int runLoginServer(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A login server: answers every login request with a message of the day and a character "
        "list whose worlds point at a game server on 127.0.0.1, then closes the connection."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
         QStringLiteral("port"), QStringLiteral("7171")},
        {QStringLiteral("game-port"), QStringLiteral("Port of the game server the worlds name."),
         QStringLiteral("port"), QStringLiteral("7172")},
        {QStringLiteral("character"),
         QStringLiteral("A character as NAME@WORLD (repeatable; default: two characters)."),
         QStringLiteral("name@world")},
        {QStringLiteral("motd"), QStringLiteral("The message of the day."), QStringLiteral("text")},
    });
    if (const int exitCode = parseOptions(parser, args); exitCode >= 0) {
        return exitCode;
    }
    bool ok = true;
    const int port = numberOption(parser, QStringLiteral("port"), 7171, 0, 65535, ok);
    const int gamePort = numberOption(parser, QStringLiteral("game-port"), 7172, 1, 65535, ok);
    if (!ok) {
        return 2;
    }

    QList<SimCharacter> characters;
    QStringList pairs = parser.values(QStringLiteral("character"));
    if (pairs.isEmpty()) {
        pairs = {QStringLiteral("Aldric@Simera"), QStringLiteral("Brisa Moon@Simera")};
    }
    for (const QString& pair : pairs) {
        const auto at = pair.lastIndexOf(QLatin1Char('@'));
        if (at <= 0 || at == pair.size() - 1) {
            say(QStringLiteral("kinorell-sim: --character must be NAME@WORLD, not \"%1\"")
                    .arg(pair));
            return 2;
        }
        characters.append({pair.left(at).toLatin1(),
                           pair.mid(at + 1).toLatin1(),
                           {127, 0, 0, 1},
                           static_cast<std::uint16_t>(gamePort)});
    }

    SimLoginServer server;
    server.setCharacters(characters);
    if (parser.isSet(QStringLiteral("motd"))) {
        server.setMotd(parser.value(QStringLiteral("motd")).toLatin1());
    }
    if (!server.listen(static_cast<std::uint16_t>(port))) {
        say(QStringLiteral("kinorell-sim: cannot listen on 127.0.0.1:%1: %2")
                .arg(port)
                .arg(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &SimLoginServer::replySent, [&](const QByteArray& reply) {
        say(QStringLiteral("login request answered with %1 characters (%2 bytes)")
                .arg(characters.size())
                .arg(reply.size()));
    });
    say(QStringLiteral("login server listening on 127.0.0.1:%1").arg(server.port()));
    return QCoreApplication::exec();
}

int runGameServer(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A game server: after a game-world login it sends the first game message with a VIP list, "
        "then scripted messages naming players; it closes the connection on a logout."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
         QStringLiteral("port"), QStringLiteral("7172")},
        {QStringLiteral("count"), QStringLiteral("Messages after the first (default 20)."),
         QStringLiteral("n")},
        {QStringLiteral("min-gap"), QStringLiteral("Shortest gap in ms (default 50)."),
         QStringLiteral("ms")},
        {QStringLiteral("max-gap"), QStringLiteral("Longest gap in ms (default 300)."),
         QStringLiteral("ms")},
        {QStringLiteral("names"), QStringLiteral("Player names the messages use, comma-separated."),
         QStringLiteral("a,b")},
        {QStringLiteral("vip"), QStringLiteral("Names of the VIP list, comma-separated."),
         QStringLiteral("a,b")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the script (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("client-version"),
         QStringLiteral("Client build 1-4: layout of the game-world login (default 4)."),
         QStringLiteral("v")},
    });
    if (const int exitCode = parseOptions(parser, args); exitCode >= 0) {
        return exitCode;
    }
    bool ok = true;
    GameScript script;
    const int port = numberOption(parser, QStringLiteral("port"), 7172, 0, 65535, ok);
    script.messageCount = numberOption(parser, QStringLiteral("count"), 20, 0, 1000000, ok);
    script.minGapMs = numberOption(parser, QStringLiteral("min-gap"), 50, 0, 3600000, ok);
    script.maxGapMs = numberOption(parser, QStringLiteral("max-gap"), 300, 0, 3600000, ok);
    script.seed = static_cast<std::uint32_t>(
        numberOption(parser, QStringLiteral("seed"), 1, 0, 2147483647, ok));
    script.clientVersion = numberOption(parser, QStringLiteral("client-version"), 4, 1, 4, ok);
    script.playerNames = listOption(parser, QStringLiteral("names"), script.playerNames);
    script.vipNames = listOption(parser, QStringLiteral("vip"), script.vipNames);
    if (!ok) {
        return 2;
    }
    if (script.maxGapMs < script.minGapMs) {
        say(QStringLiteral("kinorell-sim: --max-gap is below --min-gap"));
        return 2;
    }

    SimGameServer server(script);
    if (!server.listen(static_cast<std::uint16_t>(port))) {
        say(QStringLiteral("kinorell-sim: cannot listen on 127.0.0.1:%1: %2")
                .arg(port)
                .arg(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &SimGameServer::gameLoginReceived, [](const QByteArray& name) {
        say(QStringLiteral("game-world login of \"%1\"").arg(QString::fromLatin1(name)));
    });
    QObject::connect(&server, &SimGameServer::scriptFinished,
                     [] { say(QStringLiteral("script sent; waiting for the logout")); });
    QObject::connect(&server, &SimGameServer::logoutReceived,
                     [] { say(QStringLiteral("logout received; connection closed")); });
    say(QStringLiteral("game server listening on 127.0.0.1:%1").arg(server.port()));
    return QCoreApplication::exec();
}

int runClient(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A scripted game client: logs in, picks a character, enters its world at the address the "
        "character list gives, and prints every message it receives."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("Login host (default 127.0.0.1)."),
         QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Login port (default 7171)."),
         QStringLiteral("port")},
        {QStringLiteral("account"), QStringLiteral("Account number (default 0)."),
         QStringLiteral("n")},
        {QStringLiteral("password"), QStringLiteral("Password (default empty)."),
         QStringLiteral("text")},
        {QStringLiteral("character"),
         QStringLiteral("Character to play (default: the first of the list)."),
         QStringLiteral("name")},
        {QStringLiteral("client-version"),
         QStringLiteral("Client build 1-4: layout of the game-world login (default 4)."),
         QStringLiteral("v")},
        {QStringLiteral("logout-after"),
         QStringLiteral("Log out after this many game messages (default: stay until closed)."),
         QStringLiteral("n")},
    });
    if (const int exitCode = parseOptions(parser, args); exitCode >= 0) {
        return exitCode;
    }
    bool ok = true;
    const int port = numberOption(parser, QStringLiteral("port"), 7171, 1, 65535, ok);
    const int account = numberOption(parser, QStringLiteral("account"), 0, 0, 2147483647, ok);
    const int version = numberOption(parser, QStringLiteral("client-version"), 4, 1, 4, ok);
    const int logoutAfter =
        numberOption(parser, QStringLiteral("logout-after"), -1, 0, 1000000, ok);
    if (!ok) {
        return 2;
    }

    SimClient client;
    client.setClientVersion(version);
    bool inGame = false;
    int exitCode = 0;
    int gameMessages = 0;
    QObject::connect(&client, &SimClient::loginReplyReceived, [&] {
        const LoginReplyContents& reply = *client.loginReply();
        say(QStringLiteral("message of the day: \"%1\"").arg(QString::fromLatin1(reply.motd)));
        if (!reply.hasCharacterList) {
            return; // a message box: the server refused or could not be reached
        }
        for (const SimCharacter& character : reply.characters) {
            say(QStringLiteral("  character \"%1\" on %2 at %3.%4.%5.%6:%7")
                    .arg(QString::fromLatin1(character.name), QString::fromLatin1(character.world))
                    .arg(character.address[0])
                    .arg(character.address[1])
                    .arg(character.address[2])
                    .arg(character.address[3])
                    .arg(character.port));
        }
        QByteArray name = parser.value(QStringLiteral("character")).toLatin1();
        if (name.isEmpty() && !reply.characters.isEmpty()) {
            name = reply.characters.first().name;
        }
        // Enter once the login connection has ended, as the real client does.
        QTimer::singleShot(0, &client, [&client, name, &inGame, &exitCode] {
            if (!client.enterGame(name)) {
                say(QStringLiteral("no character \"%1\" in the list")
                        .arg(QString::fromLatin1(name)));
                exitCode = 1;
                QCoreApplication::exit(1);
                return;
            }
            inGame = true;
            say(QStringLiteral("entering the game as \"%1\"").arg(QString::fromLatin1(name)));
        });
    });
    QObject::connect(&client, &SimClient::messageReceived, [&](const QByteArray& message) {
        if (!inGame) {
            if (!client.loginReply()) {
                say(QStringLiteral("received %1").arg(describe(message)));
            }
            return;
        }
        ++gameMessages;
        say(QStringLiteral("game message %1: %2").arg(gameMessages).arg(describe(message)));
        if (gameMessages == logoutAfter) {
            say(QStringLiteral("logging out"));
            client.logout();
        }
    });
    QObject::connect(&client, &SimClient::disconnected, [&] {
        if (inGame) {
            say(QStringLiteral("connection closed after %1 game messages").arg(gameMessages));
            QCoreApplication::exit(exitCode);
        } else if (!client.loginReply()) {
            say(QStringLiteral("the login connection closed without a reply"));
            QCoreApplication::exit(1);
        }
    });
    client.login(parser.value(QStringLiteral("host")), static_cast<std::uint16_t>(port),
                 static_cast<std::uint32_t>(account),
                 parser.value(QStringLiteral("password")).toLatin1());
    return QCoreApplication::exec();
}

} // namespace kinorell::sim
