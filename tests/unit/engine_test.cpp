// The engine as the windows use it: activation and its messages, the recording signals, and one
// login relayed over real loopback sockets to show the pieces are wired together.

#include "engine/engine.h"
#include "support/fake_client.h"
#include "support/fake_prompter.h"
#include "support/hex.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::FakePrompter;
using test::hex;
using testing::FakeClient;
using testing::FakeClientLocator;

constexpr int kWaitMs = 5000;

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        config.movieFolder = dir.path();
        config.listenPort = 0;
        locator.client = FakeClient::ofBuild(2);
    }

    [[nodiscard]] QByteArray logBytes() const {
        QFile file(dir.filePath(QStringLiteral("Kinorell.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Engine& engine() {
        if (!m_engine) {
            m_engine = std::make_unique<Engine>(state, config, prompter, locator);
        }
        return *m_engine;
    }

    QTemporaryDir dir;
    State state;
    EngineConfig config;
    FakePrompter prompter;
    FakeClientLocator locator;

private:
    std::unique_ptr<Engine> m_engine;
};

TEST_F(EngineTest, Activate_redirectsTheClientAndListensOnLoopback) {
    engine().activate();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(engine().isListening());
    EXPECT_NE(engine().listeningPort(), 0);
    EXPECT_EQ(logBytes(), "Kinorell Activated.\r\nListening for connections from client...\r\n");
}

TEST_F(EngineTest, ActivateWithAClientOfNoKnownBuild_saysSoAndQuitsOnceTheBoxIsClosed) {
    locator.client = FakeClient::ofBuild(3, QByteArray("someotherhost"));
    QSignalSpy quit(&engine(), &Engine::quitRequested);
    engine().activate();

    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Wrong Tibia client, aborting."));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_FALSE(engine().isListening());

    prompter.dismiss(0);
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(EngineTest, ActivateWithFailingWrites_showsOneBoxPerEntryAndStillListens) {
    locator.client->failWritesAt = {kLoginHostAddresses[2][1], kLoginHostAddresses[2][3]};
    engine().activate();
    ASSERT_EQ(prompter.messages.size(), 2U);
    for (const FakePrompter::Message& m : prompter.messages) {
        EXPECT_EQ(m.title, QStringLiteral("Kinorell"));
        EXPECT_EQ(m.text, QStringLiteral("An error occured when writing to the process!"));
        EXPECT_EQ(m.icon, Prompter::Icon::Error);
    }
    EXPECT_TRUE(engine().isListening());
}

TEST_F(EngineTest, ActivateWhenThePortIsTaken_tellsTheUserWhy) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    config.listenPort = holder.serverPort();
    engine().activate();
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Error);
    EXPECT_TRUE(prompter.messages[0].text.contains(QString::number(holder.serverPort())));
    EXPECT_FALSE(engine().isListening());
}

TEST_F(EngineTest, RecordAndStop_areSignalled_andTheNameAskedForReachesTheBox) {
    QSignalSpy recording(&engine(), &Engine::recordingChanged);
    QSignalSpy names(&engine(), &Engine::movieFileNameChanged);
    QSignalSpy saved(&engine(), &Engine::movieSaved);
    engine().toggleRecording();
    state.Capturing = true;
    state.MoviePackets.append(0, hex("01 00 6B"));
    engine().toggleRecording();
    ASSERT_EQ(recording.count(), 2);
    EXPECT_TRUE(recording[0][0].toBool());
    EXPECT_FALSE(recording[1][0].toBool());
    EXPECT_TRUE(engine().isAskingForMovieName());

    prompter.answer(0, QStringLiteral("duel"));
    EXPECT_EQ(engine().movieFileName(), QStringLiteral("duel.rec"));
    EXPECT_EQ(names.count(), 2);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("duel.rec"))));
}

TEST_F(EngineTest, ALoginIsRelayedOverRealSockets_andTheClientIsSentBackToKinorell) {
    QTcpServer loginServer;
    ASSERT_TRUE(loginServer.listen(QHostAddress::LocalHost, 0));
    state.LoginServers[0] = "127.0.0.1";
    config.loginServerPorts[0] = loginServer.serverPort();
    engine().setMovieFileName(QStringLiteral("game"));
    engine().activate();

    // The login server answers the request with one character at 10.1.2.3:7172.
    const QByteArray request = hex("07 00 01 02 00 AA BB CC DD");
    const QByteArray reply = hex("13 00 14 02 00 48 69 64 01 01 00 41 01 00 57 0A 01 02 03 04 1C");
    QByteArray received;
    QObject::connect(&loginServer, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = loginServer.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
            received += peer->readAll();
            if (received.size() >= request.size()) {
                peer->write(reply);
            }
        });
    });

    QTcpSocket client;
    QByteArray toClient;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { toClient += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, engine().listeningPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; },
                                kWaitMs));
    client.write(request);

    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; },
                                kWaitMs));
    EXPECT_EQ(received, request);
    QByteArray expected = reply;
    expected.replace(15, 6,
                     hex("7F 00 00 01") + QByteArray(1, char(engine().listeningPort() & 0xFF)) +
                         QByteArray(1, char(engine().listeningPort() >> 8)));
    EXPECT_EQ(toClient.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(state.LoginReply, reply);
    EXPECT_TRUE(engine().isListening()) << "listening again for the game connection";
}

} // namespace
} // namespace kinorell
