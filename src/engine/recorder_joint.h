#pragma once

#include "core/modes.h"
#include "proxy/server_side.h"
#include "recorder/recording_control.h"
#include "recorder/vip_filter.h"

#include <QByteArray>

namespace kinorell {

/// Joins the recorder to the relay's server side, which knows it only as a ServerBlockRecorder:
/// the file-name guard, the VIP filter and the capture are the recorder's, and entering the game
/// is a transition of the modes.
class RecorderJoint final : public ServerBlockRecorder {
public:
    RecorderJoint(Modes& modes, Recorder& recorder)
        : m_modes(modes)
        , m_recorder(recorder) {}

    [[nodiscard]] bool hasMovieFileName() const override {
        return !m_recorder.movieFileName().isEmpty();
    }
    void gameConnectionOpened() override { m_modes.enterGame(); }
    void cutVipList(QByteArray& block) override { BlockVIP(block); }
    void capture(QByteArray& block) override { m_recorder.capture(block); }

private:
    Modes& m_modes;
    Recorder& m_recorder;
};

} // namespace kinorell
