// Every reason for which the game client's connection ends, played through the relay and the
// player as the engine joins them, over fake links: what the client is sent, whether its link is
// closed and listens again, what happens to the server link, and what the log says.

#include "core/log.h"
#include "core/modes.h"
#include "core/settings.h"
#include "core/state.h"
#include "movie/movie_file.h"
#include "movie/movie_in_memory.h"
#include "player/player.h"
#include "proxy/client_connection.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "sim/messages.h"
#include "support/core/memory_log.h"
#include "support/hex.h"
#include "support/movie/movies.h"
#include "support/proxy/fake_links.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::Journal;

/// A recorder with a file name that records nothing: server data gets through unchanged.
class PassingRecorder final : public ServerBlockRecorder {
public:
    [[nodiscard]] bool hasMovieFileName() const override { return true; }
    void gameConnectionOpened() override {}
    void cutVipList(QByteArray&) override {}
    void capture(QByteArray&) override {}
};

constexpr qint64 kBacklogLimit = 1000;

/// The relay and the player joined as the engine joins them.
class Relay {
public:
    Relay() {
        settings.LoginServers[0] = "login.example";
        attachedClient.ClientVersion = 4;
        player.setLoadRunner([](std::function<MovieLoad()> job,
                                std::function<void(MovieLoad)> done) { done(job()); });
        // "m.rec" plays for a minute after its first two packets; "short.rec" ends with them.
        EXPECT_TRUE(writeMovieFile(
            QDir(dir.path()).filePath(QStringLiteral("m.rec")),
            test::movieOf({{0, hex("01 00 6A")}, {0, hex("01 00 6B")}, {60000, hex("01 00 6C")}})));
        EXPECT_TRUE(writeMovieFile(QDir(dir.path()).filePath(QStringLiteral("short.rec")),
                                   test::movieOf({{0, hex("01 00 6A")}, {0, hex("01 00 6B")}})));
    }

    // Where the client stands when its connection ends.

    void clientConnects() {
        client.current = LinkState::Listening;
        client.clientConnects();
    }
    /// The client waits for the login server's reply.
    void loggingIn() {
        clientConnects();
        client.clientSends(sim::loginRequest(12345, "secret"));
        server.serverAccepts();
    }
    /// The client plays the game through the relay.
    void inTheGame() {
        loggingIn();
        server.serverSends(sim::loginReply("Hi", {{"Eldarion", "Antica", {10, 0, 0, 5}, 7172}}));
        clientConnects();
        client.clientSends(sim::gameWorldLogin("Eldarion", 4));
        server.serverAccepts();
    }
    /// Play is pressed and the client has picked `movie`; its first packets have gone.
    void watching(const char* movieName = "m.rec") {
        player.togglePlayback();
        clientConnects();
        client.clientSends(sim::gameWorldLogin(movieName, 4));
        EXPECT_TRUE(player.isPlayingMovie());
    }

    QTemporaryDir dir;
    Settings settings;
    AttachedClient attachedClient;
    Modes modes;
    MovieInMemory movie;
    Journal journal;
    test::FakeClientLink client{&journal};
    test::FakeServerLink server{&journal};
    test::LogLines logLines;
    Log log{logLines.sink()};
    test::FakeTimers timers;
    std::uint32_t now = 1000;
    PassingRecorder recorder;
    ClientConnection connection{client, log};
    Player player{modes, attachedClient, movie, connection, log, dir.path(), [this] {
                      return now;
                  }};
    ServerSide serverSide{settings, attachedClient, connection, server, log, recorder, [this] {
                              ServerSideConfig config;
                              config.backlogLimit = kBacklogLimit;
                              config.timers = timers.factory();
                              return config;
                          }()};
    ClientSide clientSide{settings, modes, connection, serverSide, player, log, timers.factory()};
};

struct ReleaseCase {
    const char* name;
    std::function<void(Relay&)> before;
    std::function<void(Relay&)> release;
    /// What both links did from the release on; a send to the client as "client gets" and the
    /// type byte of the message.
    std::vector<std::string> links;
    const char* log;

    friend std::ostream& operator<<(std::ostream& out, const ReleaseCase& c) {
        return out << c.name;
    }
};

/// The journal with each send to the client cut to the message's type byte.
std::vector<std::string> shortened(const Journal& journal) {
    std::vector<std::string> lines;
    for (const std::string& line : journal) {
        const std::string send = "client send ";
        if (line.rfind(send, 0) == 0 && line.size() >= send.size() + 8) {
            lines.push_back("client gets " + line.substr(send.size() + 6, 2));
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

/// Names a case after its `name` field.
const auto caseName = [](const auto& testCase) {
    return std::string(testCase.param.name);
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(Release, ClosesAndListensAsItsReasonSays) {
    const ReleaseCase& c = GetParam();
    Relay relay;
    c.before(relay);
    relay.journal.clear();
    relay.logLines.clear();

    c.release(relay);
    EXPECT_EQ(shortened(relay.journal), c.links);
    EXPECT_EQ(relay.logLines.text(), QByteArray(c.log));
    EXPECT_FALSE(relay.player.isPlayingMovie());
}

const std::vector<std::string> kClosesAndListens = {"client close", "client listen"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Release,
    ::testing::Values(
        ReleaseCase{"LoginPassed",
                    [](Relay& r) { r.loggingIn(); },
                    [](Relay& r) {
                        r.server.serverSends(
                            sim::loginReply("Hi", {{"Eld", "Antica", {10, 0, 0, 5}, 7172}}));
                    },
                    {"client gets 14", "client close", "client listen", "server close"},
                    "Client state: 7\r\nServer state: 7\r\n"
                    "Sending client character list then closing connection.\r\n"
                    "Listening for connections to connect to the game world...\r\n"},
        ReleaseCase{"ClientLeft",
                    [](Relay& r) { r.inTheGame(); },
                    [](Relay& r) { r.client.clientCloses(); },
                    {"server close", "client close", "client listen"},
                    ""},
        ReleaseCase{"ClientLeftDuringAMovie",
                    [](Relay& r) { r.watching(); },
                    [](Relay& r) { r.client.clientCloses(); },
                    {"server close", "client close", "client listen"},
                    ""},
        ReleaseCase{"FirstMessageOverdue",
                    [](Relay& r) { r.clientConnects(); },
                    [](Relay& r) { r.timers.advance(ClientSide::kFirstMessageLimitMs); },
                    {"server close", "client close", "client listen"},
                    "The client sent no whole message within 10 s; closing the connection and "
                    "listening again.\r\n"},
        ReleaseCase{"ServerGone",
                    [](Relay& r) { r.inTheGame(); },
                    [](Relay& r) { r.server.serverCloses(); },
                    {"client close", "client listen", "server close"},
                    ""},
        ReleaseCase{"ClientFlooded",
                    [](Relay& r) {
                        r.clientConnects();
                        r.client.clientSends(sim::loginRequest(12345, "secret"));
                    },
                    [](Relay& r) { r.client.clientSends(QByteArray(kBacklogLimit, 'x')); },
                    {"client close", "client listen", "server close"},
                    "The client sent 1031 bytes before the server connection was up; closing the "
                    "connection.\r\n"},
        ReleaseCase{"MovieListSent",
                    [](Relay& r) {
                        r.player.togglePlayback();
                        r.clientConnects();
                    },
                    [](Relay& r) { r.client.clientSends(sim::loginRequest(0, "")); },
                    {"client gets 14", "client close", "client listen"},
                    ""},
        ReleaseCase{"MovieEnded",
                    [](Relay& r) { r.watching("short.rec"); },
                    [](Relay& r) { r.player.tick(); },
                    {"client gets 6A", "client gets 6B", "client close", "client listen"},
                    ""},
        ReleaseCase{"RecordPressed",
                    [](Relay& r) {
                        r.watching();
                        r.player.tick();
                    },
                    [](Relay& r) { r.player.recordingStarts(); }, kClosesAndListens, ""},
        ReleaseCase{"StopPressed",
                    [](Relay& r) {
                        r.watching();
                        r.player.tick();
                    },
                    [](Relay& r) { r.player.togglePlayback(); }, kClosesAndListens, ""},
        ReleaseCase{"StopPressedAtTheMovieList",
                    [](Relay& r) {
                        r.player.togglePlayback();
                        r.clientConnects();
                    },
                    [](Relay& r) { r.player.togglePlayback(); }, kClosesAndListens, ""},
        // Nobody is connected: the listening goes on untouched.
        ReleaseCase{"StopPressedWhileListening",
                    [](Relay& r) {
                        r.player.togglePlayback();
                        r.client.current = LinkState::Listening;
                    },
                    [](Relay& r) { r.player.togglePlayback(); },
                    {},
                    ""},
        // A listening that fails is logged for the player's reasons only, as it always was.
        ReleaseCase{"StopPressedAndTheListeningFails",
                    [](Relay& r) {
                        r.watching();
                        r.client.listenSucceeds = false;
                        r.client.error = QStringLiteral("The address is in use");
                    },
                    [](Relay& r) { r.player.togglePlayback(); }, kClosesAndListens,
                    "Could not listen for the client again: The address is in use\r\n"},
        ReleaseCase{"ServerGoneAndTheListeningFails",
                    [](Relay& r) {
                        r.inTheGame();
                        r.client.listenSucceeds = false;
                    },
                    [](Relay& r) { r.server.serverCloses(); },
                    {"client close", "client listen", "server close"},
                    ""}),
    caseName);

} // namespace
} // namespace kinorell
