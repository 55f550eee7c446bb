// A recording survives a kill: Kinorell's engine records the simulated game in a child process,
// which is killed with SIGKILL in the middle of the game; the next start makes a movie of the
// journal it left, holding byte for byte what the game server sent up to the kill.

#include "e2e_fixture.h"
#include "movie/movie_file.h"

#include <algorithm>
#include <iostream>

#include <QElapsedTimer>
#include <QProcess>

#ifndef KINORELL_SIM_PROGRAM
#error "Integration tests get KINORELL_SIM_PROGRAM from tests/CMakeLists.txt"
#endif

namespace kinorell::test {
namespace {

class JournalKill : public EndToEnd {
protected:
    ~JournalKill() override {
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(kWaitMs);
        }
    }

    /// Starts `kinorell-sim recorder` on the movie folder and returns the port it relays on.
    std::uint16_t startRecorder() {
        recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        recorder.start(QStringLiteral(KINORELL_SIM_PROGRAM),
                       {QStringLiteral("recorder"), QStringLiteral("--folder"), movieFolder,
                        QStringLiteral("--login-port"), QString::number(login.port())});
        const QByteArray ready = "recording; relay listening on 127.0.0.1:";
        QByteArray output;
        const bool started = QTest::qWaitFor(
            [&] {
                output += recorder.readAllStandardOutput();
                return output.contains(ready) && output.endsWith('\n');
            },
            kWaitMs);
        if (!started) {
            ADD_FAILURE() << "the recorder did not start: " << output.toStdString();
            return 0;
        }
        const qsizetype at = output.indexOf(ready) + ready.size();
        return static_cast<std::uint16_t>(output.mid(at, output.indexOf('\n', at) - at).toUInt());
    }

    QProcess recorder;
};

TEST_F(JournalKill, TheNextStartRecoversEveryPacketSentUpToASecondBeforeTheKill) {
    // About eight seconds of game, a message every 5 to 35 ms.
    sim::GameScript script;
    script.messageCount = 400;
    script.minGapMs = 5;
    script.maxGapMs = 35;
    game.setScript(script);
    ASSERT_TRUE(game.listen());
    login.setCharacters({{"Aldric", "Simera", {127, 0, 0, 1}, game.port()}});
    ASSERT_TRUE(login.listen());
    movieFolder = folder.filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movieFolder));

    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAt;
    QObject::connect(&game, &sim::SimGameServer::messageSent,
                     [&](const QByteArray&) { sentAt.append(clock.elapsed()); });

    const std::uint16_t relayPort = startRecorder();
    ASSERT_NE(relayPort, 0);
    QSignalSpy replied(&client, &sim::SimClient::loginReplyReceived);
    client.login(QStringLiteral("127.0.0.1"), relayPort, 1234567, "secret");
    ASSERT_TRUE(replied.wait(kWaitMs));
    ASSERT_TRUE(client.enterGame("Aldric"));
    // Some three seconds into the game, by what the client has received.
    waitForMessages(client, 150);

    const qint64 killedAt = clock.elapsed();
    recorder.kill();
    ASSERT_TRUE(recorder.waitForFinished(kWaitMs));
    ASSERT_EQ(recorder.exitStatus(), QProcess::CrashExit);
    const QList<QByteArray> sent = game.sent();
    const QList<qint64> sentTimes = sentAt;
    game.close();

    // The next start.
    startEngine(login.port());
    QSignalSpy recovered(engine.get(), &Engine::journalsRecovered);
    engine->recoverJournals();
    ASSERT_TRUE(recovered.wait(kWaitMs));
    const QStringList movies = recovered.first().first().toStringList();
    ASSERT_EQ(movies.size(), 1);
    EXPECT_TRUE(movies[0].startsWith(QStringLiteral("Recovered "))) << movies[0].toStdString();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_TRUE(prompter.shown[0].text.contains(movies[0]));
    EXPECT_EQ(QDir(movieFolder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList())
        << "the journal became the movie";

    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(QDir(movieFolder).filePath(movies[0]), movie, &error))
        << error.toStdString();
    const qsizetype kept = movie.packetCount();
    ASSERT_LE(kept, sent.size());
    for (qsizetype i = 0; i < kept; ++i) {
        ASSERT_EQ(movie.packet(std::int32_t(i + 1)).strData.toByteArray(), sent[i])
            << "packet " << i + 1;
    }
    // Everything sent before the first packet missing from the movie was kept: the play lost is
    // at most the time from that packet to the kill.
    const qint64 lostMs = kept < sent.size() ? std::max<qint64>(0, killedAt - sentTimes[kept]) : 0;
    EXPECT_LE(lostMs, 1000) << kept << " of " << sent.size() << " packets kept";
    std::cout << "[ journal  ] " << kept << " of " << sent.size()
              << " packets sent before the kill recovered; lost at most " << lostMs
              << " ms of play\n";
    RecordProperty("lostMs", static_cast<int>(lostMs));
}

} // namespace
} // namespace kinorell::test
