// Plays an arbitrary sequence of client and server events through the relay (client side, server
// side and the real recorder's filters) and checks that nothing crashes and that what reaches the
// server is the client's own blocks, unchanged and in the order the client sent them.

#include "core/log.h"
#include "core/modes.h"
#include "core/settings.h"
#include "core/state.h"
#include "engine/recorder_joint.h"
#include "movie/movie_in_memory.h"
#include "proxy/client_connection.h"
#include "proxy/client_side.h"
#include "proxy/server_side.h"
#include "recorder/recording_control.h"
#include "support/core/answering_prompter.h"
#include "support/proxy/fake_links.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QString>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class IdlePlayback final : public kinorell::PlaybackBranch {
public:
    bool playing = false;
    [[nodiscard]] bool isPlayingMovie() const override { return playing; }
    void answerLogin() override {}
    void startMovie(const QByteArray&) override {}
    void clientSays(const QByteArray&) override {}
    void clientLeft() override {}
};

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    [[nodiscard]] bool done() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    QByteArray bytes() {
        const std::size_t length = std::min<std::size_t>(byte(), size - std::min(at, size));
        QByteArray out(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        at += length;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The server side's timers need an application object; they never fire inside one input.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kinorell;
    Settings settings;
    settings.LoginServers[0] = "login.invalid";
    AttachedClient attachedClient;
    Modes modes;
    MovieInMemory movie;
    test::FakeClientLink client;
    test::FakeServerLink server;
    // A folder that does not exist: every log append fails quietly, as the log allows.
    const Log log(QStringLiteral("/nonexistent/kinorell-fuzz"));
    // Nobody answers here and no event loop runs: a question is cancelled on the spot.
    test::AnsweringPrompter prompter(QString(), test::AnsweringPrompter::Reply::AtOnce);
    std::uint32_t now = 0;
    Recorder recorder(modes, settings, movie, prompter,
                      QStringLiteral("/nonexistent/kinorell-fuzz"), [&now] { return now++; });
    recorder.setMovieFileName(QStringLiteral("game"));
    kinorell::RecorderJoint joint(modes, recorder);
    IdlePlayback playback;
    ClientConnection connection(client, log);
    ServerSide serverSide(settings, attachedClient, connection, server, log, joint);
    ClientSide clientSide(settings, modes, connection, serverSide, playback, log);

    std::vector<QByteArray> fromClient;
    Input in{data, size};
    while (!in.done()) {
        switch (in.byte() % 12) {
        case 0:
            client.clientConnects();
            break;
        case 1: {
            QByteArray block = in.bytes();
            fromClient.push_back(block);
            client.clientSends(block);
            break;
        }
        case 2:
            client.clientCloses();
            break;
        case 3:
            if (server.current == LinkState::Connecting) {
                server.serverAccepts();
            }
            break;
        case 4:
            server.serverSends(in.bytes());
            break;
        case 5:
            server.serverCloses();
            break;
        case 6:
            server.serverFails(in.byte(), QStringLiteral("error"));
            break;
        case 7: {
            const std::uint8_t flags = in.byte();
            settings.DebugMode = (flags & 4) != 0;
            settings.BlockVipOption = (flags & 8) != 0;
            playback.playing = (flags & 32) != 0;
            // The modes change only as the program changes them.
            switch ((flags & 3) | ((flags & 16) >> 2)) {
            case 0:
                break;
            case 1:
                recorder.toggleRecording();
                break;
            case 2:
                modes.enterGame();
                break;
            case 3:
                modes.startPlayback();
                break;
            case 4:
                modes.stopPlayback();
                break;
            case 5:
                modes.startSeeking();
                break;
            case 6:
                modes.endSeeking();
                break;
            default:
                modes.setPaused((flags & 64) != 0);
                break;
            }
            break;
        }
        case 8:
            attachedClient.ClientVersion =
                static_cast<std::int16_t>(static_cast<std::int8_t>(in.byte()));
            break;
        case 9:
            recorder.setMovieFileName((in.byte() & 1) != 0 ? QStringLiteral("game") : QString());
            break;
        case 10:
            settings.ScrambleNames.push_back(in.bytes());
            break;
        case 11:
            settings.SelectedLoginServer =
                static_cast<std::int16_t>(static_cast<std::int8_t>(in.byte()));
            break;
        }
    }

    // The server received client blocks only, unchanged, in order (some may have been dropped).
    std::size_t next = 0;
    for (const QByteArray& sent : server.sent) {
        while (next < fromClient.size() && fromClient[next] != sent) {
            ++next;
        }
        require(next < fromClient.size());
        ++next;
    }
    return 0;
}
