// Activate's rules, one row per situation a player meets: which login server is chosen, which port
// Kinorell listens on, what lands in the client, and what the boxes and the log say.

#include "core/activation.h"
#include "core/client_attachment.h"
#include "core/log.h"
#include "core/state.h"
#include "support/core/fake_client.h"
#include "support/core/fake_prompter.h"
#include "support/core/memory_log.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::FakePrompter;
using testing::entryBytes;
using testing::FakeClient;
using testing::loopbackEntry;

/// The port Kinorell is configured to listen on in these cases, and the one the system gives when
/// it has to choose.
constexpr std::uint16_t kPort = kGamePort;
constexpr std::uint16_t kFreePort = 50000;

const QByteArray kActivated = "Kinorell Activated.\r\nListening for connections from client...\r\n";
const QString kWriteError = QStringLiteral("An error occured when writing to the process!");

/// The listening socket as Activate sees it: ports in `taken` cannot be listened on.
struct FakeListener {
    std::set<std::uint16_t> taken;
    std::uint16_t port = kPort;
    bool listening = false;

    ClientListener ops() {
        ClientListener listener;
        listener.setPort = [this](std::uint16_t next) {
            port = next;
        };
        listener.listen = [this] {
            listening = false;
            if (port == 0) {
                port = kFreePort;
            }
            listening = taken.count(port) == 0;
            return listening;
        };
        listener.port = [this] {
            return port;
        };
        listener.isListening = [this] {
            return listening;
        };
        listener.errorString = [] {
            return QStringLiteral("The bound address is already in use");
        };
        return listener;
    }
};

/// Host names as the system would look them up: the answers wait until the test gives them.
struct FakeResolver {
    std::map<QString, QList<QHostAddress>> names;
    std::vector<std::pair<QString, std::function<void(const QList<QHostAddress>&)>>> waiting;

    void lookUp(const QString& host, std::function<void(const QList<QHostAddress>&)> answer) {
        waiting.emplace_back(host, std::move(answer));
    }
    /// Answers every lookup asked so far; returns how many there were.
    std::size_t answer() {
        auto asked = std::exchange(waiting, {});
        for (auto& [host, reply] : asked) {
            const auto found = names.find(host);
            reply(found == names.end() ? QList<QHostAddress>() : found->second);
        }
        return asked.size();
    }
};

/// This machine in these cases: the loopback, the wildcard, and an interface at 192.0.2.7.
bool isThisMachine(const QHostAddress& address) {
    return address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QStringLiteral("192.0.2.7"));
}

/// The login server choice of the Options window.
struct Choice {
    std::int16_t selected = 0;
    QByteArray host;
    std::uint16_t port = kGamePort;

    void applyTo(Settings& settings) const {
        settings.SelectedLoginServer = selected;
        settings.OtherLoginServerHost = host;
        settings.OtherLoginServerPort = port;
    }
    friend bool operator==(const Choice&, const Choice&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Choice& c) {
        return out << c.selected << ' ' << c.host.toStdString() << ':' << c.port;
    }
};

Choice choiceOf(const Settings& settings) {
    return {settings.SelectedLoginServer, settings.OtherLoginServerHost,
            settings.OtherLoginServerPort};
}

struct ActivateCase {
    const char* name = "";
    std::function<std::shared_ptr<FakeClient>()> client = {};
    std::set<std::uint16_t> taken = {};
    Choice before = {};
    /// What the host names of the case are found to be.
    std::map<QString, QList<QHostAddress>> names = {};

    // What follows: the build identified (0: none, nothing is written), the port listened on (0:
    // none) and written into a build with a port, the entries left as they were, the boxes, the
    // log, the choice after, and how often it was saved.
    int build = 0;
    std::uint16_t listensOn = 0;
    std::set<int> unwritten = {};
    QStringList boxes = {};
    QByteArray log = {};
    Choice after = {};
    int saves = 0;
};

void PrintTo(const ActivateCase& c, std::ostream* out) {
    *out << c.name;
}

QString itself(const QString& server) {
    return QStringLiteral("The login server %1 is Kinorell itself (the client still points at "
                          "Kinorell from an earlier run), so Kinorell will not relay to it. Choose "
                          "the login server in Options.")
        .arg(server);
}

const Choice kChosenItself{kOtherServerIndex, "localhost", kPort};

QByteArray taken(const char* server) {
    return QByteArray("Login server taken from the client: ") + server + "\r\n";
}

/// The log line of a build with a port that leaves port 7171 to the player's own server.
QByteArray leftToTheServer(const char* server) {
    return QByteArray("Port 7171 is the login server's (") + server +
           "); Kinorell listens on 127.0.0.1 port 50000.\r\n";
}

const QHostAddress kRemote(QStringLiteral("203.0.113.5"));
const QHostAddress kOwnInterface(QStringLiteral("192.0.2.7"));

std::vector<ActivateCase> activateCases() {
    return {
        {.name = "OlderBuild_BuiltInNames",
         .client = [] { return FakeClient::ofBuild(2); },
         .build = 2,
         .listensOn = kPort,
         .log = kActivated},
        {.name = "BuildWithPort_BuiltInNames",
         .client = [] { return FakeClient::ofBuild(7); },
         .build = 7,
         .listensOn = kPort,
         .log = kActivated},
        {.name = "BuildWithPort_EveryEntryABuiltInName",
         .client = [] { return FakeClient::ofServer(6, "tibia1.cipsoft.com", 7171); },
         .build = 6,
         .listensOn = kPort,
         .log = kActivated},
        {.name = "OlderBuild_ServerFound",
         .client = [] { return FakeClient::ofServer(3, "play.example.org"); },
         .build = 3,
         .listensOn = kPort,
         .log = kActivated + "Login server taken from the client: play.example.org:7171\r\n",
         .after = {kOtherServerIndex, "play.example.org", 7171},
         .saves = 1},
        {.name = "BuildWithPort_ServerFound",
         .client = [] { return FakeClient::ofServer(7, "play.example.org", 7272); },
         .build = 7,
         .listensOn = kPort,
         .log = kActivated + "Login server taken from the client: play.example.org:7272\r\n",
         .after = {kOtherServerIndex, "play.example.org", 7272},
         .saves = 1},
        {.name = "OlderBuild_PortTaken",
         .client = [] { return FakeClient::ofBuild(1); },
         .taken = {kPort},
         .build = 1,
         .listensOn = 0,
         .boxes = {QStringLiteral("Kinorell cannot listen for the game client on 127.0.0.1 port "
                                  "7171: The bound address is already in use (held by "
                                  "gameserver, process 4242)")},
         .log = kActivated},
        {.name = "BuildWithPort_PortTaken",
         .client = [] { return FakeClient::ofBuild(5); },
         .taken = {kPort},
         .build = 5,
         .listensOn = kFreePort,
         .log = "Port 7171 is taken; Kinorell listens on 127.0.0.1 port 50000.\r\n" + kActivated},
        {.name = "BuildWithPort_PortTakenAndNoneFree",
         .client = [] { return FakeClient::ofBuild(5); },
         .taken = {kPort, kFreePort},
         .build = 5,
         .listensOn = 0,
         .boxes = {QStringLiteral("Kinorell cannot listen for the game client on 127.0.0.1 port "
                                  "7171: The bound address is already in use (held by "
                                  "gameserver, process 4242)")},
         .log = kActivated},
        {.name = "LoopGuard_ServerFoundIsKinorell",
         .client = [] { return FakeClient::ofServer(2, "127.0.0.1"); },
         .build = 2,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("127.0.0.1:7171"))},
         .log = kActivated},
        {.name = "LoopGuard_ServerChosenBeforeIsKinorell",
         .client = [] { return FakeClient::ofBuild(4); },
         .before = kChosenItself,
         .build = 4,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("localhost:7171"))},
         .log = kActivated,
         .after = {0, "localhost", kPort},
         .saves = 1},
        {.name = "LoopGuard_FoundAndChosenBeforeIsOneBox",
         .client = [] { return FakeClient::ofServer(2, "127.0.0.1"); },
         .before = {kOtherServerIndex, "127.0.0.1", kPort},
         .build = 2,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("127.0.0.1:7171"))},
         .log = kActivated,
         .after = {0, "127.0.0.1", kPort},
         .saves = 1},
        {.name = "LoopGuard_OtherPortIsNotKinorell",
         .client = [] { return FakeClient::ofServer(7, "127.0.0.1", 7272); },
         .build = 7,
         .listensOn = kPort,
         .log = kActivated + "Login server taken from the client: 127.0.0.1:7272\r\n",
         .after = {kOtherServerIndex, "127.0.0.1", 7272},
         .saves = 1},
        {.name = "WritesThatFail",
         .client =
             [] {
                 auto client = FakeClient::ofBuild(3);
                 client->failWritesAt = {kClientBuilds[3][2], kClientBuilds[3][4]};
                 return client;
             },
         .build = 3,
         .listensOn = kPort,
         .unwritten = {2, 4},
         .boxes = {kWriteError, kWriteError},
         .log = kActivated},
        // The player's own server on this machine at the port Kinorell would use: a build with a
        // port listens elsewhere whether the server runs yet or not, and the choice stays.
        {.name = "BuildWithPort_OwnServerHere_NotRunningYet",
         .client = [] { return FakeClient::ofServer(7, "127.0.0.1", kPort); },
         .build = 7,
         .listensOn = kFreePort,
         .log = leftToTheServer("127.0.0.1:7171") + kActivated + taken("127.0.0.1:7171"),
         .after = {kOtherServerIndex, "127.0.0.1", kPort},
         .saves = 1},
        {.name = "BuildWithPort_OwnServerHere_Running",
         .client = [] { return FakeClient::ofServer(5, "127.0.0.1", kPort); },
         .taken = {kPort},
         .build = 5,
         .listensOn = kFreePort,
         .log = leftToTheServer("127.0.0.1:7171") + kActivated + taken("127.0.0.1:7171"),
         .after = {kOtherServerIndex, "127.0.0.1", kPort},
         .saves = 1},
        {.name = "BuildWithPort_OwnServerHereByName",
         .client = [] { return FakeClient::ofServer(6, "myserver.lan", kPort); },
         .names = {{QStringLiteral("myserver.lan"), {kOwnInterface}}},
         .build = 6,
         .listensOn = kFreePort,
         .log = leftToTheServer("myserver.lan:7171") + kActivated + taken("myserver.lan:7171"),
         .after = {kOtherServerIndex, "myserver.lan", kPort},
         .saves = 1},
        {.name = "BuildWithPort_OwnServerChosenBefore_ClientRedirectedAlready",
         .client = [] { return FakeClient::ofServer(7, "localhost", 40000); },
         .before = {kOtherServerIndex, "127.0.0.1", kPort},
         .build = 7,
         .listensOn = kFreePort,
         .log = leftToTheServer("127.0.0.1:7171") + kActivated,
         .after = {kOtherServerIndex, "127.0.0.1", kPort}},
        {.name = "BuildWithPort_RemoteServerAtThePort",
         .client = [] { return FakeClient::ofServer(7, "play.example.org", kPort); },
         .names = {{QStringLiteral("play.example.org"), {kRemote}}},
         .build = 7,
         .listensOn = kPort,
         .log = kActivated + taken("play.example.org:7171"),
         .after = {kOtherServerIndex, "play.example.org", kPort},
         .saves = 1},
        // Every spelling of Kinorell's own address is Kinorell; another address is not.
        {.name = "LoopGuard_Uppercase",
         .client = [] { return FakeClient::ofServer(2, "LOCALHOST"); },
         .build = 2,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("LOCALHOST:7171"))},
         .log = kActivated},
        {.name = "LoopGuard_Wildcard",
         .client = [] { return FakeClient::ofServer(3, "0.0.0.0"); },
         .build = 3,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("0.0.0.0:7171"))},
         .log = kActivated},
        {.name = "LoopGuard_MappedIntoIPv6",
         .client = [] { return FakeClient::ofServer(4, "::ffff:127.0.0.1"); },
         .build = 4,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("::ffff:127.0.0.1:7171"))},
         .log = kActivated},
        {.name = "LoopGuard_HostsFileAlias",
         .client = [] { return FakeClient::ofServer(1, "kinorell.alias"); },
         .names = {{QStringLiteral("kinorell.alias"),
                    {QHostAddress(QStringLiteral("::1")), QHostAddress(QHostAddress::LocalHost)}}},
         .build = 1,
         .listensOn = kPort,
         .boxes = {itself(QStringLiteral("kinorell.alias:7171"))},
         .log = kActivated},
        {.name = "LoopGuard_AnotherLoopbackAddressIsNotKinorell",
         .client = [] { return FakeClient::ofServer(2, "127.0.0.2"); },
         .build = 2,
         .listensOn = kPort,
         .log = kActivated + taken("127.0.0.2:7171"),
         .after = {kOtherServerIndex, "127.0.0.2", kPort},
         .saves = 1},
        {.name = "LoopGuard_ANameThatIsNotFound",
         .client = [] { return FakeClient::ofServer(2, "gone.example"); },
         .build = 2,
         .listensOn = kPort,
         .log = kActivated + taken("gone.example:7171"),
         .after = {kOtherServerIndex, "gone.example", kPort},
         .saves = 1},
        {.name = "ClientOfNoKnownBuild",
         .client = [] { return FakeClient::ofBuild(2, QByteArray(19, '\xFF')); },
         .boxes = {QStringLiteral("Wrong Tibia client, aborting.")}},
        {.name = "NoClient",
         .client = [] { return nullptr; },
         .boxes = {QStringLiteral("Wrong Tibia client, aborting.")}},
    };
}

class ActivateRules : public ::testing::TestWithParam<ActivateCase> {
protected:
    ActivateRules() {
        listener.taken = GetParam().taken;
        config.listenPort = kPort;
        config.portHolder = [this](const QHostAddress& address,
                                   std::uint16_t port) -> std::optional<QString> {
            if (address != QHostAddress(QHostAddress::LocalHost) ||
                listener.taken.count(port) == 0) {
                return std::nullopt;
            }
            return QStringLiteral("gameserver, process 4242");
        };
        config.lookUpHost = [this](const QString& host, auto answer) {
            resolver.lookUp(host, std::move(answer));
        };
        config.isThisMachine = isThisMachine;
        resolver.names = GetParam().names;
        GetParam().before.applyTo(state.settings);
    }

    test::LogLines logLines;
    Log log{logLines.sink()};
    State state;
    testing::FakeClientLocator locator;
    ClientAttachment attachment{state.attachment, state.settings, locator, log};
    FakeListener listener;
    FakeResolver resolver;
    FakePrompter prompter;
    int saves = 0;
    ActivationConfig config;
};

TEST_P(ActivateRules, ChooseTheServerThePortAndWhatIsWrittenAndSaid) {
    const ActivateCase& c = GetParam();
    auto client = c.client();
    const QList<QByteArray> before =
        client ? client->entries(c.build == 0 ? 2 : c.build) : QList<QByteArray>();
    locator.client = client;
    Activation activation(
        attachment, state.settings, listener.ops(), prompter, log, [this] { ++saves; }, config);
    QSignalSpy changed(&activation, &Activation::loginServerChanged);
    QSignalSpy quit(&activation, &Activation::quitRequested);

    activation.activate();
    resolver.answer();

    QStringList boxes;
    for (const FakePrompter::Message& box : prompter.messages) {
        boxes.append(box.text);
        EXPECT_EQ(box.icon, Prompter::Icon::Error);
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(logLines.text(), c.log);
    EXPECT_EQ(choiceOf(state.settings), c.after);
    EXPECT_EQ(saves, c.saves);
    EXPECT_EQ(changed.count(), c.saves) << "every change of the choice is saved and signalled";
    EXPECT_EQ(listener.listening ? listener.port : 0, c.listensOn);

    if (c.build == 0) {
        EXPECT_TRUE(!client || client->writes.empty()) << "nothing is written into it";
        EXPECT_FALSE(listener.listening);
        ASSERT_EQ(prompter.messages.size(), 1U);
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(quit.count(), 0);
        prompter.dismiss(0);
        EXPECT_EQ(quit.count(), 1) << "the program ends once the box is closed";
        return;
    }
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(state.attachment.ClientVersion, c.build);
    const ClientBuild& build = kClientBuilds[static_cast<std::size_t>(c.build)];
    // Without a listening the client is still sent to the configured port.
    const std::uint16_t written = c.listensOn != 0 ? c.listensOn : kPort;
    for (int e = 1; e <= build.entryCount; ++e) {
        const QByteArray expected =
            c.unwritten.count(e) != 0 ? before[e - 1] : loopbackEntry(c.build, written);
        EXPECT_EQ(client->entry(c.build, e), expected) << "entry " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivateRules, ::testing::ValuesIn(activateCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ActivateRulesAgain, ARepeatedActivateListensAnewAndKeepsTheServerTaken) {
    test::LogLines logLines;
    Log log{logLines.sink()};
    State state;
    testing::FakeClientLocator locator;
    locator.client = FakeClient::ofServer(7, "play.example.org", 7272);
    ClientAttachment attachment{state.attachment, state.settings, locator, log};
    FakeListener listener;
    FakePrompter prompter;
    int saves = 0;
    ActivationConfig config;
    config.listenPort = kPort;
    Activation activation(
        attachment, state.settings, listener.ops(), prompter, log, [&] { ++saves; }, config);

    activation.activate();
    listener.taken = {kPort}; // something else took the port since
    activation.activate();

    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(listener.port, kFreePort);
    EXPECT_EQ(locator.client->entry(7, 1), loopbackEntry(7, kFreePort));
    EXPECT_EQ(choiceOf(state.settings), (Choice{kOtherServerIndex, "play.example.org", 7272}));
    EXPECT_EQ(saves, 1) << "the second Activate finds the client redirected: nothing new to take";
}

TEST(ActivateRulesAgain, ALookupHoldsNothingUp_andALaterActivateReplacesOneStillWaiting) {
    test::LogLines logLines;
    Log log{logLines.sink()};
    State state;
    testing::FakeClientLocator locator;
    locator.client = FakeClient::ofServer(2, "kinorell.alias");
    ClientAttachment attachment{state.attachment, state.settings, locator, log};
    FakeListener listener;
    FakeResolver resolver;
    resolver.names = {{QStringLiteral("kinorell.alias"), {QHostAddress(QHostAddress::LocalHost)}}};
    FakePrompter prompter;
    ActivationConfig config;
    config.listenPort = kPort;
    config.lookUpHost = [&](const QString& host, auto answer) {
        resolver.lookUp(host, std::move(answer));
    };
    Activation activation(
        attachment, state.settings, listener.ops(), prompter, log, [] {}, config);

    activation.activate();
    EXPECT_TRUE(locator.client->writes.empty()) << "activate() returns before the answer";
    EXPECT_FALSE(listener.listening);
    activation.activate();
    ASSERT_EQ(resolver.answer(), 2U);

    EXPECT_EQ(locator.client->writes.size(), 4U) << "only the later Activate went on";
    EXPECT_TRUE(listener.listening);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].text, itself(QStringLiteral("kinorell.alias:7171")));
}

} // namespace
} // namespace kinorell
