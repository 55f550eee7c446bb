// The relay's decisions, played out against fake links: the test speaks for the client and the
// servers, and checks what the relay sends, opens, closes and logs in return, step by step.

#include "core/client_messages.h"
#include "core/log.h"
#include "core/modes.h"
#include "core/settings.h"
#include "core/state.h"
#include "proxy/client_connection.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "sim/messages.h"
#include "support/core/memory_log.h"
#include "support/hex.h"
#include "support/proxy/fake_links.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using sim::loginReply;
using test::FakeClientLink;
using test::FakeServerLink;
using test::hex;
using test::Journal;
using test::toHex;

// --- Messages as the client and the servers send them ------------------------------------------

QByteArray loginRequest() {
    return sim::loginRequest(12345, "secre");
}

/// A game-world login of a build-4 client for `name`.
QByteArray gameLogin(const QByteArray& name) {
    return sim::gameWorldLogin(name, 4, 0, "secret");
}

const QList<sim::SimCharacter> kCharacters = {
    {"Eldarion", "Antica", {192, 168, 1, 10}, 7172},
    {"Eld", "Secura", {10, 0, 0, 5}, 7173},
};

QByteArray reply() {
    return loginReply("Hi", kCharacters);
}

/// Another login reply, with the first character moved to another world.
QByteArray movedReply() {
    return loginReply("Moved", {{"Eldarion", "Nova", {10, 1, 2, 3}, 7300}});
}

/// The same reply as the client must receive it: every world at 127.0.0.1:7171.
QByteArray rewrittenReply() {
    QList<sim::SimCharacter> local = kCharacters;
    for (sim::SimCharacter& c : local) {
        c.address = {127, 0, 0, 1};
        c.port = 7171;
    }
    return loginReply("Hi", local);
}

const QByteArray kLogout = hex("01 00 14");
const QByteArray kGameData = hex("05 00 6A 01 02 03 04");
const QByteArray kVipCarrier = hex("04 00 0A 11 22 33");

// --- The pieces around the relay ---------------------------------------------------------------

/// Stands in for the recorder: like it, captures only while the modes say so and lets an armed
/// recording start capturing when a game connection opens; notes what the relay asks of it, and
/// marks the blocks it handled so the test can see which bytes travel on.
class FakeRecorder final : public ServerBlockRecorder {
public:
    FakeRecorder(Journal& journal, Modes& modes)
        : m_journal(journal)
        , m_modes(modes) {}

    /// The file-name box.
    QString movieFileName = QStringLiteral("game");

    [[nodiscard]] bool hasMovieFileName() const override { return !movieFileName.isEmpty(); }
    void gameConnectionOpened() override { m_modes.enterGame(); }
    void cutVipList(QByteArray& block) override {
        m_journal.push_back("cut vip " + toHex(block));
        block.chop(1);
    }
    void capture(QByteArray& block) override {
        if (!m_modes.capturing()) {
            return;
        }
        m_journal.push_back("capture " + toHex(block));
        captured.push_back(block);
        // The recorder blanks names in the block itself; the client must get the same bytes.
        block[block.size() - 1] = '\0';
    }

    std::vector<QByteArray> captured;

private:
    Journal& m_journal;
    Modes& m_modes;
};

class FakePlayback final : public PlaybackBranch {
public:
    explicit FakePlayback(Journal& journal)
        : m_journal(journal) {}

    bool playing = false;

    [[nodiscard]] bool isPlayingMovie() const override { return playing; }
    void answerLogin() override { m_journal.push_back("playback answers login"); }
    void startMovie(const QByteArray& block) override {
        m_journal.push_back("playback starts " + toHex(block));
    }
    void clientSays(const QByteArray& text) override {
        m_journal.push_back("player says " + text.toStdString());
    }
    void clientLeft() override { m_journal.push_back("playback: client left"); }

private:
    Journal& m_journal;
};

class RelayTest : public ::testing::Test {
protected:
    static constexpr qint64 kBacklogLimit = 1000;

    RelayTest() {
        settings.LoginServers[0] = "login.example";
        settings.LoginServers[4] = "test.example";
    }

    /// A login server's reply has come in (at a moment no client waited for it, so that both links
    /// stay as they were): the relay keeps it for the game-world logins that follow.
    void rememberLoginReply(const QByteArray& savedReply = reply()) {
        const LinkState clientWas = client.current;
        const LinkState serverWas = server.current;
        client.current = LinkState::Listening;
        server.current = LinkState::Connected;
        server.serverSends(savedReply);
        client.current = clientWas;
        server.current = serverWas;
        clearLog();
    }

    /// The client has connected and is held by the relay.
    void clientConnects() {
        client.current = LinkState::Listening;
        client.clientConnects();
    }

    /// The client has logged in and picked a character; its game connection is up.
    void enterGame(const QByteArray& name = "Eldarion") {
        rememberLoginReply();
        clientConnects();
        client.clientSends(gameLogin(name));
        server.serverAccepts();
        journal.clear();
        client.sent.clear();
        server.sent.clear();
        clearLog();
    }

    [[nodiscard]] QByteArray logBytes() const { return logLines.text(); }
    void clearLog() const { log.remove(); }

    /// The program's pace of retries, on the test's clock.
    [[nodiscard]] ServerSideConfig relayConfig() {
        ServerSideConfig config;
        config.backlogLimit = kBacklogLimit;
        config.timers = timers.factory();
        return config;
    }

    test::LogLines logLines;
    Settings settings;
    AttachedClient attachedClient;
    Modes modes;
    Journal journal;
    FakeClientLink client{&journal};
    FakeServerLink server{&journal};
    Log log{logLines.sink()};
    FakeRecorder recorder{journal, modes};
    FakePlayback playback{journal};
    test::FakeTimers timers;
    ClientConnection connection{client, log};
    ServerSide serverSide{settings, attachedClient, connection,   server,
                          log,      recorder,       relayConfig()};
    ClientSide clientSide{settings, modes, connection, serverSide, playback, log, timers.factory()};
};

// --- Accepting and losing the client -----------------------------------------------------------

TEST_F(RelayTest, AcceptingTheClientWritesTheConnectionLine) {
    clientConnects();
    EXPECT_EQ(logBytes(), "Connection request, accepting...\r\n");
}

TEST_F(RelayTest, ClientClosing_closesTheServerConnectionListensAgainThenTellsThePlayer) {
    enterGame();
    client.clientCloses();
    EXPECT_EQ(journal,
              (Journal{"server close", "client close", "client listen", "playback: client left"}));
    EXPECT_EQ(client.current, LinkState::Listening);
}

TEST_F(RelayTest, AClientSilentForTenSeconds_isLetGoAndTheNextOneCanComeIn) {
    struct Case {
        const char* name;
        bool sendsFirst; ///< a whole message before the limit
        bool letGo;
    };
    for (const Case& c : {Case{"silent", false, true}, Case{"speaking", true, false}}) {
        SCOPED_TRACE(c.name);
        clientConnects();
        if (c.sendsFirst) {
            client.clientSends(hex("01 00 AA"));
        }
        journal.clear();
        clearLog();
        timers.advance(ClientSide::kFirstMessageLimitMs - 1);
        EXPECT_TRUE(journal.empty());
        timers.advance(1);
        if (c.letGo) {
            EXPECT_EQ(journal, (Journal{"server close", "client close", "client listen"}));
            EXPECT_EQ(client.current, LinkState::Listening);
            EXPECT_EQ(logBytes(), "The client sent no whole message within 10 s; closing the "
                                  "connection and listening again.\r\n");
        } else {
            EXPECT_TRUE(journal.empty());
            EXPECT_EQ(client.current, LinkState::Connected);
        }
        client.clientCloses();
    }
}

// --- The login -------------------------------------------------------------------------------

TEST_F(RelayTest, LoginRequest_connectsToTheChosenLoginServer_andSendsTheRequestOnceConnected) {
    clientConnects();
    client.clientSends(loginRequest());
    EXPECT_EQ(journal, (Journal{"server close", "server connect login.example:7171"}));
    EXPECT_TRUE(server.sent.empty());

    server.serverAccepts();
    EXPECT_EQ(server.sent, (std::vector<QByteArray>{loginRequest()}));
    EXPECT_EQ(logBytes(), "Connection request, accepting...\r\n"
                          "Trying to connect to the select Tibia Login server\r\n");
}

TEST_F(RelayTest, LoginServer_isTheChosenOneOnItsOwnPort) {
    struct Case {
        std::int16_t selected;
        QByteArray otherHost;
        std::string expected;
    };
    for (const Case& c : {Case{0, "play.example.org", "server connect login.example:7171"},
                          Case{4, "play.example.org", "server connect test.example:7172"},
                          Case{5, "play.example.org", "server connect play.example.org:7272"},
                          // Never without a host: the first server then.
                          Case{5, "", "server connect login.example:7171"}}) {
        journal.clear();
        settings.SelectedLoginServer = c.selected;
        settings.OtherLoginServerHost = c.otherHost;
        settings.OtherLoginServerPort = 7272;
        serverSide.openLoginConnection();
        EXPECT_EQ(journal.back(), c.expected) << "login server " << c.selected;
    }
}

TEST_F(RelayTest, BlocksWaitingForTheServer_leaveInTheOrderTheClientSentThem) {
    clientConnects();
    client.clientSends(loginRequest());
    client.clientSends(hex("01 00 AA"));
    client.clientSends(hex("01 00 BB"));
    EXPECT_TRUE(server.sent.empty());
    EXPECT_EQ(serverSide.queuedBlocks(), 3U);
    server.serverAccepts();
    EXPECT_EQ(server.sent,
              (std::vector<QByteArray>{loginRequest(), hex("01 00 AA"), hex("01 00 BB")}));
    client.clientSends(hex("01 00 CC"));
    EXPECT_EQ(server.sent.back(), hex("01 00 CC"));
}

TEST_F(RelayTest, LoginReply_isSavedAsReceived_rewrittenForTheClient_andEndsTheLogin) {
    clientConnects();
    client.clientSends(loginRequest());
    server.serverAccepts();
    journal.clear();
    clearLog();

    server.serverSends(reply());

    EXPECT_EQ(journal, (Journal{"client send " + toHex(rewrittenReply()), "client close",
                                "client listen", "server close"}));
    EXPECT_EQ(logBytes(), "Client state: 7\r\n"
                          "Server state: 7\r\n"
                          "Sending client character list then closing connection.\r\n"
                          "Listening for connections to connect to the game world...\r\n");

    // Kept as the server sent it: the game-world login goes to the character's real world.
    clientConnects();
    client.clientSends(gameLogin("Eldarion"));
    EXPECT_EQ(journal.back(), "server connect 192.168.1.10:7172");
}

TEST_F(RelayTest, LoginReplyInDebugMode_logsTheRewrittenReplyAsALineOfItsOwn) {
    settings.DebugMode = true;
    clientConnects();
    clearLog();
    server.current = LinkState::Connected;
    server.serverSends(reply());
    EXPECT_EQ(logBytes(), "Data recieved from server, parsing and forwarding to client.\r\n"
                          "Client state: 7\r\n"
                          "Server state: 7\r\n"
                          "Sending client character list then closing connection.\r\n"
                          "Data from server: \r\n" +
                              rewrittenReply() +
                              "\r\n"
                              "Listening for connections to connect to the game world...\r\n");
}

TEST_F(RelayTest, LoginReplyWithNoClient_isDroppedAndBothLinksAreLeftAlone) {
    server.current = LinkState::Connected;
    client.current = LinkState::Listening;
    server.serverSends(reply());
    EXPECT_TRUE(journal.empty()) << journal.front();
    EXPECT_EQ(logBytes(), "Client state: 2\r\nServer state: 7\r\n");

    // Kept all the same, for the game-world login that follows.
    clientConnects();
    client.clientSends(gameLogin("Eldarion"));
    EXPECT_EQ(journal.back(), "server connect 192.168.1.10:7172");
}

TEST_F(RelayTest, LoginReply_sendsTheClientBackToTheListeningPort) {
    client.port = 50123;
    clientConnects();
    server.current = LinkState::Connected;
    server.serverSends(loginReply("", {{"A", "W", {1, 2, 3, 4}, 7171}}));
    ASSERT_EQ(client.sent.size(), 1U);
    // The entry's address and port, before the 2 bytes of premium days that end the reply.
    EXPECT_EQ(toHex(client.sent[0].chopped(2).right(6)), "7F 00 00 01 CB C3");
}

// --- The game connection -----------------------------------------------------------------------

TEST_F(RelayTest, GameWorldLogin_connectsToTheCharactersRealWorld_andForwardsTheLoginOnceUp) {
    struct Case {
        QByteArray name;
        std::string connect;
        QByteArray logLine;
    };
    // "Eld" is listed after "Eldarion", whose name begins with it.
    for (const Case& c : {Case{"Eldarion", "server connect 192.168.1.10:7172", "192.168.1.10"},
                          Case{"Eld", "server connect 10.0.0.5:7173", "10.0.0.5"}}) {
        journal.clear();
        server.sent.clear();
        rememberLoginReply();
        clientConnects();
        client.clientSends(gameLogin(c.name));
        EXPECT_EQ(journal.back(), c.connect);
        server.serverAccepts();
        EXPECT_EQ(server.sent, (std::vector<QByteArray>{gameLogin(c.name)}));
        EXPECT_EQ(logBytes(), "Connection request, accepting...\r\n"
                              "Trying to connect to the game server IP: " +
                                  c.logLine + "   Port:7171\r\n");
    }
}

TEST_F(RelayTest, GameWorldLoginWithoutAKnownWorld_closesTheServerLinkAndDropsTheLogin) {
    modes.startRecording();
    // First with no reply kept yet, then with one that does not list the character.
    for (const QByteArray& savedReply : {QByteArray(), reply()}) {
        if (!savedReply.isEmpty()) {
            rememberLoginReply(savedReply);
        }
        journal.clear();
        clientConnects();
        client.clientSends(gameLogin("Nobody"));
        EXPECT_EQ(journal, (Journal{"server close"}));
        EXPECT_EQ(serverSide.queuedBlocks(), 0U);
        EXPECT_FALSE(modes.capturing()) << "no game connection, nothing to capture";
    }
}

TEST_F(RelayTest, GameWorldLogin_switchesCaptureOnOnlyWhenARecordingIsArmed) {
    for (bool recording : {false, true}) {
        if (recording) {
            modes.startRecording();
        }
        EXPECT_FALSE(modes.capturing());
        enterGame();
        EXPECT_EQ(modes.capturing(), recording);
    }
}

TEST_F(RelayTest, GameTraffic_flowsBothWays) {
    enterGame();
    client.clientSends(hex("03 00 A0 01 02"));
    server.serverSends(kGameData);
    EXPECT_EQ(journal, (Journal{"server send 03 00 A0 01 02", "client send " + toHex(kGameData)}));
}

TEST_F(RelayTest, ShortBlocksAndOddBlocks_areForwardedOutsidePlayback) {
    enterGame();
    for (const QByteArray& block : {hex("01"), hex("05 01 01 02 00"), hex("09 00 0A 02")}) {
        client.clientSends(block);
        EXPECT_EQ(server.sent.back(), block) << toHex(block);
    }
    EXPECT_TRUE(server.connects.size() == 1) << "no block above opens a connection";
}

TEST_F(RelayTest, GameTrafficBeforeAnyServerWasChosen_isDroppedAndOpensNothing) {
    clientConnects();
    client.clientSends(kGameData);
    EXPECT_TRUE(server.connects.empty());
    EXPECT_EQ(serverSide.queuedBlocks(), 0U);
}

// --- Logout, playback ---------------------------------------------------------------------------

TEST_F(RelayTest, LogoutWhileCapturing_isHeldBackWithAMessageInTheClient) {
    enterGame();
    modes.startRecording();
    modes.enterGame();
    client.clientSends(kLogout);
    EXPECT_EQ(client.sent, (std::vector<QByteArray>{
                               Tibia_WriteText("Please stop recording before logging off.")}));
    EXPECT_TRUE(server.sent.empty());

    modes.stopRecording();
    client.clientSends(kLogout);
    EXPECT_EQ(server.sent, (std::vector<QByteArray>{kLogout}));
}

TEST_F(RelayTest, WhileAMoviePlays_onlySaysReachThePlayerAndEverythingElseIsDropped) {
    modes.startPlayback();
    playback.playing = true;
    clientConnects();
    journal.clear();
    for (const QByteArray& block :
         {loginRequest(), gameLogin("a.rec"), kGameData, hex("07 00 96 01 05 00 21 69 6E 66 6F"),
          hex("05 00 96 02 01 00 21"), hex("07 00 96 01 09 00 21 69 6E 66 6F")}) {
        client.clientSends(block);
    }
    EXPECT_EQ(journal, (Journal{"player says !info"}));
}

TEST_F(RelayTest, InPlayback_theLoginIsAnsweredByThePlayerAndNothingReachesAServer) {
    modes.startPlayback();
    clientConnects();
    journal.clear();
    client.clientSends(loginRequest());
    client.clientSends(gameLogin("hunt.rec"));
    client.clientSends(kGameData);
    EXPECT_EQ(journal, (Journal{"playback answers login",
                                "playback starts " + toHex(gameLogin("hunt.rec"))}));
}

// --- Server blocks ------------------------------------------------------------------------------

TEST_F(RelayTest, WithoutAFileName_everyServerBlockIsReplacedByTheWarning) {
    modes.startRecording();
    settings.BlockVipOption = true;
    enterGame();
    ASSERT_TRUE(modes.capturing());
    recorder.movieFileName.clear();
    for (const QByteArray& block : {kGameData, kVipCarrier, movedReply()}) {
        server.serverSends(block);
    }
    const QByteArray warning = TibiaMsgBox2("Warning: No file name specified");
    EXPECT_EQ(client.sent, (std::vector<QByteArray>(3, warning)));
    EXPECT_TRUE(recorder.captured.empty());
    EXPECT_EQ(client.closeCount, 0);

    recorder.movieFileName = QStringLiteral("game");
    clientConnects();
    client.clientSends(gameLogin("Eldarion"));
    EXPECT_EQ(journal.back(), "server connect 192.168.1.10:7172")
        << "the withheld reply is not saved";
}

TEST_F(RelayTest, ServerBlock_isFilteredThenLoggedThenCaptured_andTheClientGetsTheResult) {
    settings.DebugMode = true;
    settings.BlockVipOption = true;
    modes.startRecording();
    enterGame();
    server.serverSends(kVipCarrier);
    // The fake recorder cuts the last byte for the VIP list and blanks the new last one.
    EXPECT_EQ(journal, (Journal{"cut vip 04 00 0A 11 22 33", "capture 04 00 0A 11 22",
                                "client send 04 00 0A 11 00"}));
    EXPECT_EQ(logBytes(), "Data recieved from server, parsing and forwarding to client.\r\n");
}

TEST_F(RelayTest, VipFilter_runsOnType0x0AWhenTheOptionIsOn_whetherOrNotCaptureIs) {
    struct Case {
        bool option;
        QByteArray block;
        bool cut;
    };
    for (const Case& c : {Case{true, kVipCarrier, true}, Case{false, kVipCarrier, false},
                          Case{true, kGameData, false}, Case{true, hex("01 00"), false}}) {
        settings.BlockVipOption = c.option;
        enterGame();
        server.serverSends(c.block);
        EXPECT_EQ(journal.front().starts_with("cut vip"), c.cut) << toHex(c.block);
    }
}

TEST_F(RelayTest, Capture_takesEveryServerBlockButTheLoginReply) {
    modes.startRecording();
    enterGame();
    server.serverSends(kGameData);
    server.serverSends(hex("02 00"));
    server.serverSends(movedReply());
    EXPECT_EQ(recorder.captured, (std::vector<QByteArray>{kGameData, hex("02 00")}));

    clientConnects();
    client.clientSends(gameLogin("Eldarion"));
    EXPECT_EQ(journal.back(), "server connect 10.1.2.3:7300")
        << "a 0x14 block from the game server is a login reply";
}

TEST_F(RelayTest, ServerBlocksWithNoClient_areDropped) {
    enterGame();
    client.current = LinkState::Listening;
    server.serverSends(kGameData);
    EXPECT_TRUE(client.sent.empty());
    EXPECT_TRUE(client.dropped.empty());
}

TEST_F(RelayTest, ServerClosing_closesTheClientListensAgainAndClosesTheServerLink) {
    enterGame();
    server.serverCloses();
    EXPECT_EQ(journal, (Journal{"client close", "client listen", "server close"}));
}

TEST_F(RelayTest, ServerError_writesExactlyOneLineAndTouchesNoConnection) {
    enterGame();
    server.serverFails(10054, QStringLiteral("Connection is reset by remote side"));
    EXPECT_TRUE(journal.empty()) << journal.front();
    EXPECT_EQ(logBytes().toStdString(),
              "ERROR WINSOCKET: 10054    DESC:  Connection is reset by remote side"
              "       10054   STATE OF SERVER SOCKET: 9    STATE OF CLIENT SOCKET: 7\r\n");
}

// --- Holding a fast side back ------------------------------------------------------------------

/// A game message of `size` bytes in all.
QByteArray bulkMessage(int size) {
    QByteArray block = hex("00 00 1E");
    block.append(QByteArray(size - 3, 'b'));
    block[0] = static_cast<char>((size - 2) & 0xFF);
    block[1] = static_cast<char>((size - 2) >> 8);
    return block;
}

TEST_F(RelayTest, ASideWithTooMuchUnsent_holdsTheOtherBack_untilItHasSentEnough) {
    enterGame();
    const QByteArray block = bulkMessage(600);

    // Server to client: the client link fills up, the server link is paused.
    server.serverSends(block);
    EXPECT_FALSE(server.paused) << "600 unsent bytes are within the limit";
    server.serverSends(block);
    EXPECT_TRUE(server.paused);
    client.clientReads(100);
    EXPECT_TRUE(server.paused) << "still 1100 bytes unsent";
    client.clientReads(100);
    EXPECT_FALSE(server.paused);

    // Client to server, the same.
    client.clientSends(block);
    client.clientSends(block);
    EXPECT_TRUE(client.paused);
    server.serverReads();
    EXPECT_FALSE(client.paused);
    EXPECT_EQ(server.sent.size(), 2U) << "everything the client sent went on";
}

TEST_F(RelayTest, AHeldBackClient_readsAgainWhenTheServerConnectionEnds) {
    enterGame();
    client.clientSends(bulkMessage(1200));
    ASSERT_TRUE(client.paused);
    serverSide.close();
    EXPECT_FALSE(client.paused);
}

TEST_F(RelayTest, TooMuchFromTheClientBeforeTheServerIsUp_closesTheConnectionWithOneLine) {
    clientConnects();
    client.clientSends(loginRequest());
    client.clientSends(bulkMessage(600));
    EXPECT_EQ(serverSide.queuedBlocks(), 2U);
    journal.clear();
    clearLog();

    client.clientSends(bulkMessage(600));

    EXPECT_EQ(serverSide.queuedBlocks(), 0U);
    EXPECT_EQ(serverSide.queuedBytes(), 0);
    EXPECT_EQ(journal, (Journal{"client close", "client listen", "server close"}));
    EXPECT_EQ(client.current, LinkState::Listening);
    EXPECT_EQ(logBytes(), "The client sent " + QByteArray::number(loginRequest().size() + 1200) +
                              " bytes before the server connection was up; closing the "
                              "connection.\r\n");
}

// --- A server out of reach ------------------------------------------------------------------

TEST_F(RelayTest, ARefusedConnection_isTriedAgainAfterAPause_notAtOnce) {
    clientConnects();
    client.clientSends(loginRequest());
    server.serverFails();
    timers.advance(499);
    EXPECT_EQ(server.connects.size(), 1U);
    timers.advance(1);
    ASSERT_EQ(server.connects.size(), 2U) << "tried again at +500 ms";
    server.serverAccepts();
    EXPECT_EQ(server.sent, (std::vector<QByteArray>{loginRequest()}));
    EXPECT_EQ(server.connects[0], server.connects[1]);
}

TEST_F(RelayTest, AServerOutOfReach_isGivenUpAtTheBound_andTheClientIsTold) {
    clientConnects();
    client.clientSends(loginRequest());
    // Refuse every attempt, each as it is made, until the bound.
    while (timers.now < 14999) {
        if (server.current == LinkState::Connecting) {
            server.serverFails();
        }
        timers.advance(std::min<qint64>(500, 14999 - timers.now));
    }
    EXPECT_EQ(server.connects.size(), 30U) << "one attempt, then one every 500 ms";
    EXPECT_TRUE(client.sent.empty());

    timers.advance(1);
    EXPECT_EQ(client.sent,
              (std::vector<QByteArray>{TibiaMsgBox("Kinorell could not reach the server.")}));
    EXPECT_EQ(serverSide.queuedBlocks(), 0U);
    EXPECT_TRUE(logBytes().endsWith(
        "Could not reach the login server login.example:7171, gave up after 15000 ms.\r\n"));

    const std::size_t connects = server.connects.size();
    timers.advance(60000);
    EXPECT_EQ(server.connects.size(), connects) << "no attempt after giving up";
}

TEST_F(RelayTest, AConnectFailingBeforeItReturns_isStillTriedAgainUntilTheBound) {
    server.failAtOnce = true;
    clientConnects();
    client.clientSends(loginRequest());
    timers.advance(15000);
    EXPECT_GT(server.connects.size(), 1U);
    ASSERT_FALSE(client.sent.empty());
    EXPECT_EQ(client.sent[0], TibiaMsgBox("Kinorell could not reach the server."));
}

TEST_F(RelayTest, AConnectionThatNeverAnswers_isGivenUpAtTheBoundToo) {
    clientConnects();
    client.clientSends(loginRequest());
    timers.advance(14999);
    EXPECT_TRUE(client.sent.empty());
    timers.advance(1);
    ASSERT_FALSE(client.sent.empty());
    EXPECT_EQ(client.sent[0], TibiaMsgBox("Kinorell could not reach the server."));
    EXPECT_EQ(server.current, LinkState::Closed);
}

TEST_F(RelayTest, ABlockAfterTheGameConnectionFailed_reconnectsToTheSameWorld) {
    enterGame();
    server.serverFails();
    EXPECT_EQ(server.connects.size(), 1U) << "an error alone starts nothing";
    client.clientSends(kGameData);
    EXPECT_EQ(server.connects.size(), 2U);
    EXPECT_EQ(server.connects[1], server.connects[0]);
    server.serverAccepts();
    EXPECT_EQ(server.sent, (std::vector<QByteArray>{kGameData}));
}

// --- What the log never holds -----------------------------------------------------------------

TEST_F(RelayTest, DebugMode_neverLogsTheClientsLoginOrGameWorldLogin) {
    settings.DebugMode = true;
    rememberLoginReply();
    clientConnects();
    client.clientSends(loginRequest());
    server.serverAccepts();
    client.clientSends(gameLogin("Eldarion"));
    const QByteArray text = logBytes();
    EXPECT_FALSE(text.contains("secre")) << text.toStdString();
    EXPECT_EQ(text.count("Data recived from client, parsing and forwarding.\r\n"), 2);
}

} // namespace
} // namespace kinorell
