#include "sim/fake_client.h"

#include "core/state.h"
#include "sim/cli.h"
#include "sim/client.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace kinorell::sim {
namespace {

/// Bytes between two entries; an entry's host name and terminator fit well within.
constexpr std::uint32_t kEntrySlot = 0x70;
constexpr std::size_t kEntrySize = 19;
/// What an unknown client keeps in entry 1: neither the loopback name, "server" nor "tibia".
constexpr char kUnknownEntry1[] = "login.example.org";

/// The client's fixed addresses are numbers; this is where they become pointers.
char* pointerAt(std::uint32_t address) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the addresses are the point of this program
    return reinterpret_cast<char*>(static_cast<std::uintptr_t>(address));
}

/// The pages that hold the entries of one build, mapped at their fixed addresses.
class EntryPages {
public:
    /// Maps the pages of `build`'s entries; check ok() and error().
    explicit EntryPages(int build) {
        const auto& row = kLoginHostAddresses[build];
        std::uint32_t low = row[1];
        std::uint32_t high = row[1];
        for (int e = 2; e <= 4; ++e) {
            low = std::min(low, row[e]);
            high = std::max(high, row[e]);
        }
        const auto page = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
        m_start = low / page * page;
        m_length = (high + kEntrySlot + page - 1) / page * page - m_start;
        void* want = pointerAt(m_start);
        // Never over something already there: MAP_FIXED_NOREPLACE fails instead (and a kernel too
        // old for the flag treats it as a hint, which the address check below catches).
        void* got = mmap(want, m_length, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == MAP_FAILED) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        } else if (got != want) {
            munmap(got, m_length);
            m_error = QStringLiteral("the system placed the pages elsewhere");
        } else {
            m_mapped = true;
        }
    }
    ~EntryPages() {
        if (m_mapped) {
            munmap(pointerAt(m_start), m_length);
        }
    }
    EntryPages(const EntryPages&) = delete;
    EntryPages& operator=(const EntryPages&) = delete;

    [[nodiscard]] bool ok() const { return m_mapped; }
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] std::uint32_t start() const { return m_start; }
    [[nodiscard]] std::size_t length() const { return m_length; }

    /// Puts `name` and a terminator at `address` (inside the pages).
    static void put(std::uint32_t address, const QByteArray& name) {
        char* entry = pointerAt(address);
        std::memset(entry, 0, kEntrySlot);
        std::memcpy(entry, name.constData(), static_cast<std::size_t>(name.size()));
    }

    /// The host name at `address` as the client reads it: up to the first zero byte, within the
    /// 19 bytes of an entry. Read through volatile so that what Kinorell wrote from outside is
    /// seen.
    static QByteArray hostAt(std::uint32_t address) {
        const volatile char* entry = pointerAt(address);
        QByteArray name;
        for (std::size_t i = 0; i < kEntrySize && entry[i] != '\0'; ++i) {
            name.append(entry[i]);
        }
        return name;
    }

private:
    std::uint32_t m_start = 0;
    std::size_t m_length = 0;
    bool m_mapped = false;
    QString m_error;
};

} // namespace

int runFakeClient(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A process that Kinorell takes for the game client. It keeps the four login host entries "
        "of a client build at that build's fixed addresses and logs in to the host that entry 1 "
        "names.\n\nOn stdin: \"login\" logs in (\"login PORT\" on another port), \"entries\" "
        "prints the four entries, \"quit\" (or "
        "the end of input) ends it. It prints \"ready ...\" once its entries are in place."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("build"), QStringLiteral("Client build 1-4 (default 4)."),
         QStringLiteral("n")},
        {QStringLiteral("entry1"),
         QStringLiteral("Host name in entry 1 instead of the built-in \"%1\" (up to 18 bytes).")
             .arg(QString::fromLatin1(kBuiltInLoginServers[0])),
         QStringLiteral("name")},
        {QStringLiteral("unknown"),
         QStringLiteral("Be a client of no known build (entry 1 \"%1\").")
             .arg(QString::fromLatin1(kUnknownEntry1))},
        {QStringLiteral("port"), QStringLiteral("Login port (default 7171)."),
         QStringLiteral("port")},
        {QStringLiteral("login-after"),
         QStringLiteral("Log in by itself this many milliseconds after it is ready."),
         QStringLiteral("ms")},
        {QStringLiteral("character"),
         QStringLiteral("Character to play (default: the first of the list)."),
         QStringLiteral("name")},
    });
    if (const int exitCode = parseOptions(parser, args); exitCode >= 0) {
        return exitCode;
    }

    bool ok = true;
    auto number = [&](const QString& name, int fallback, int low, int high) {
        return numberOption(parser, name, fallback, low, high, ok);
    };
    const int build = number(QStringLiteral("build"), 4, 1, 4);
    const int port = number(QStringLiteral("port"), kGamePort, 1, 65535);
    const int loginAfter = number(QStringLiteral("login-after"), -1, 0, 3600000);
    QByteArray entry1 = kBuiltInLoginServers[0];
    if (parser.isSet(QStringLiteral("unknown"))) {
        entry1 = kUnknownEntry1;
    } else if (parser.isSet(QStringLiteral("entry1"))) {
        entry1 = parser.value(QStringLiteral("entry1")).toLatin1();
        if (entry1.size() >= static_cast<qsizetype>(kEntrySize)) {
            say(QStringLiteral("kinorell-sim: --entry1 holds at most 18 bytes"));
            ok = false;
        }
    }
    if (!ok) {
        return 2;
    }

    const EntryPages pages(build);
    if (!pages.ok()) {
        say(QStringLiteral("kinorell-sim: cannot map the login host entries at 0x%1: %2")
                .arg(pages.start(), 0, 16)
                .arg(pages.error()));
        return 1;
    }
    const auto& row = kLoginHostAddresses[build];
    for (int e = 1; e <= 4; ++e) {
        EntryPages::put(row[e], e == 1 ? entry1 : QByteArray(kBuiltInLoginServers[e - 1]));
    }
    // The name Kinorell looks for in /proc/PID/comm.
    prctl(PR_SET_NAME, "tibiaclient", 0, 0, 0);

    SimClient client;
    client.setClientVersion(build);
    bool inGame = false;
    int gameMessages = 0;
    QByteArray character = parser.value(QStringLiteral("character")).toLatin1();

    auto login = [&](int loginPort) {
        const QByteArray host = EntryPages::hostAt(row[1]);
        inGame = false;
        gameMessages = 0;
        say(QStringLiteral("logging in to %1:%2").arg(QString::fromLatin1(host)).arg(loginPort));
        client.login(QString::fromLatin1(host), static_cast<std::uint16_t>(loginPort), 0, {});
    };
    QObject::connect(&client, &SimClient::loginReplyReceived, [&] {
        const LoginReplyContents& reply = *client.loginReply();
        if (!reply.hasCharacterList) {
            say(QStringLiteral("login refused: \"%1\"").arg(QString::fromLatin1(reply.motd)));
            return;
        }
        say(QStringLiteral("character list of %1").arg(reply.characters.size()));
        const QByteArray name = !character.isEmpty()         ? character
                                : reply.characters.isEmpty() ? QByteArray()
                                                             : reply.characters.first().name;
        // Enter once the login connection has ended, as the real client does.
        QTimer::singleShot(0, &client, [&client, name, &inGame] {
            if (client.enterGame(name)) {
                inGame = true;
                say(QStringLiteral("entering the game as \"%1\"").arg(QString::fromLatin1(name)));
            } else {
                say(QStringLiteral("no character \"%1\" in the list")
                        .arg(QString::fromLatin1(name)));
            }
        });
    });
    QObject::connect(&client, &SimClient::messageReceived, [&](const QByteArray& message) {
        if (inGame) {
            ++gameMessages;
            say(QStringLiteral("game message %1: %2 bytes").arg(gameMessages).arg(message.size()));
        }
    });
    QObject::connect(&client, &SimClient::disconnected, [&] {
        if (inGame) {
            say(QStringLiteral("left the game after %1 game messages").arg(gameMessages));
            inGame = false;
        } else if (!client.loginReply()) {
            say(QStringLiteral("login failed: no reply"));
        }
    });

    // Commands, a line at a time, from stdin.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "login") {
                login(port);
            } else if (command.startsWith("login ")) {
                bool parsed = false;
                const int otherPort = command.mid(6).trimmed().toInt(&parsed);
                if (parsed && otherPort >= 1 && otherPort <= 65535) {
                    login(otherPort);
                } else {
                    say(QStringLiteral("login: the port must be a number from 1 to 65535"));
                }
            } else if (command == "entries") {
                for (int e = 1; e <= 4; ++e) {
                    say(QStringLiteral("entry %1: %2")
                            .arg(e)
                            .arg(QString::fromLatin1(EntryPages::hostAt(row[e]))));
                }
            } else if (command == "quit") {
                QCoreApplication::exit(0);
            } else if (!command.isEmpty()) {
                say(QStringLiteral("unknown command \"%1\"").arg(QString::fromLatin1(command)));
            }
        }
    });
    if (loginAfter >= 0) {
        QTimer::singleShot(loginAfter, &client, [&login, port] { login(port); });
    }

    say(QStringLiteral("ready pid %1 build %2 entry1 %3")
            .arg(getpid())
            .arg(build)
            .arg(QString::fromLatin1(entry1)));
    return QCoreApplication::exec();
}

} // namespace kinorell::sim
