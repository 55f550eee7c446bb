#pragma once

#include "platform/key_state.h"

#include <QObject>

namespace kinorell::ui {

/// The speed keys and the Mark key where the platform offers no system-wide key state: Page Up,
/// Page Down and Pause are seen by an application-wide event filter, so they work while one of
/// Kinorell's windows has the focus. A key counts as pressed while it is held, and once after a
/// press that was released before the next poll, as the system-wide state behaves.
class FocusKeyState : public QObject, public platform::KeyState {
    Q_OBJECT

public:
    explicit FocusKeyState(QObject* parent = nullptr);
    ~FocusKeyState() override;

    bool pressed(Key key) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct KeyFlags {
        bool down = false;
        bool pressedSincePoll = false;
    };
    KeyFlags m_pageUp;
    KeyFlags m_pageDown;
    KeyFlags m_pause;
};

} // namespace kinorell::ui
