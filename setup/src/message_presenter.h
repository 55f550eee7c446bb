#pragma once

#include "installer.h"

class QWidget;

namespace kinorell::setup {

/// Shows the end-of-run messages; injected into the window so that tests can read what was shown.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void show(const SetupMessage& message) = 0;
};

/// Shows each message in a message box over `parent` with one OK button. The box is opened
/// without a local event loop and deletes itself when closed.
class MessageBoxPresenter final : public MessagePresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent)
        : m_parent(parent) {}
    void show(const SetupMessage& message) override;

private:
    QWidget* m_parent;
};

} // namespace kinorell::setup
