#pragma once

// The main window over a real engine that has no client and no network yet: a temporary movie
// folder, an in-memory game client, a prompter the test answers and speed keys the test presses.

#include "core/state.h"
#include "engine/engine.h"
#include "platform/key_state.h"
#include "support/core/fake_client.h"
#include "support/core/fake_prompter.h"
#include "ui/main_window.h"

#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell::test {

/// Speed keys held down by the test; counts how often each was looked at.
class FakeKeyState final : public platform::KeyState {
public:
    bool pageUp = false;
    bool pageDown = false;
    int pageUpPolls = 0;
    int pageDownPolls = 0;

    bool pressed(Key key) override {
        if (key == Key::PageUp) {
            ++pageUpPolls;
            return pageUp;
        }
        ++pageDownPolls;
        return pageDown;
    }
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        // Closing the main window must not end the test program.
        QApplication::setQuitOnLastWindowClosed(false);
        EngineConfig config;
        config.movieFolder = folder.path();
        config.listenPort = 0;
        engine = std::make_unique<Engine>(state, config, prompter, locator);
        auto fakeKeys = std::make_unique<FakeKeyState>();
        keys = fakeKeys.get();
        window = std::make_unique<frmReelstow>(*engine, prompter, std::move(fakeKeys),
                                               [this] { return systemInfoStarts; });
    }

    QTemporaryDir folder;
    State state;
    FakePrompter prompter;
    testing::FakeClientLocator locator;
    std::unique_ptr<Engine> engine;
    FakeKeyState* keys = nullptr;
    bool systemInfoStarts = false;
    std::unique_ptr<frmReelstow> window;
};

} // namespace kinorell::test
