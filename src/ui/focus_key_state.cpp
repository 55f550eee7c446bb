#include "ui/focus_key_state.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kinorell::ui {

FocusKeyState::FocusKeyState(QObject* parent)
    : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

FocusKeyState::~FocusKeyState() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool FocusKeyState::pressed(Key key) {
    KeyFlags& flags = key == Key::PageUp ? m_pageUp : key == Key::PageDown ? m_pageDown : m_pause;
    const bool result = flags.down || flags.pressedSincePoll;
    flags.pressedSincePoll = false;
    return result;
}

bool FocusKeyState::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        KeyFlags* flags = nullptr;
        if (keyEvent->key() == Qt::Key_PageUp) {
            flags = &m_pageUp;
        } else if (keyEvent->key() == Qt::Key_PageDown) {
            flags = &m_pageDown;
        } else if (keyEvent->key() == Qt::Key_Pause) {
            flags = &m_pause;
        }
        // An unaccepted key event travels up to the parents and passes here once per widget;
        // setting the same flags again does no harm. Auto-repeat releases are not real releases.
        if (flags != nullptr && !keyEvent->isAutoRepeat()) {
            if (type == QEvent::KeyPress) {
                flags->down = true;
                flags->pressedSincePoll = true;
            } else {
                flags->down = false;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kinorell::ui
