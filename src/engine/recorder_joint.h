#pragma once

#include "core/client_builds.h"
#include "core/modes.h"
#include "core/state.h"
#include "movie/movie_facts.h"
#include "proxy/server_side.h"
#include "recorder/recording_control.h"
#include "recorder/vip_filter.h"

#include <QByteArray>

namespace kinorell {

/// Joins the recorder to the relay's server side, which knows it only as a ServerBlockRecorder:
/// the file-name guard, the VIP filter and the capture are the recorder's, and entering the game
/// is a transition of the modes, which the recorder hears of first, with the game's facts.
class RecorderJoint final : public ServerBlockRecorder {
public:
    RecorderJoint(Modes& modes, const AttachedClient& client, Recorder& recorder)
        : m_modes(modes)
        , m_client(client)
        , m_recorder(recorder) {}

    [[nodiscard]] bool hasMovieFileName() const override {
        return !m_recorder.movieFileName().isEmpty();
    }
    void gameConnectionOpened(const GameEntry& entry) override {
        MovieFacts game;
        // The build is a fact only once Activate identified it; otherwise it is a guess.
        if (m_client.ClientVersionIdentified && isKnownBuild(m_client.ClientVersion)) {
            game.clientBuild = m_client.ClientVersion;
            game.clientVersion = QByteArray(
                kClientBuilds[static_cast<std::size_t>(m_client.ClientVersion)].clientName);
        }
        game.loginHost = entry.loginHost.toLatin1();
        game.loginPort = entry.loginPort;
        game.world = entry.world;
        game.character = entry.character;
        m_recorder.enteringGame(std::move(game));
        m_modes.enterGame();
    }
    void cutVipList(QByteArray& block) override { BlockVIP(block); }
    void capture(QByteArray& block) override { m_recorder.capture(block); }

private:
    Modes& m_modes;
    const AttachedClient& m_client;
    Recorder& m_recorder;
};

} // namespace kinorell
