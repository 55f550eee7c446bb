#pragma once

#include "core/prompter.h"

#include <QPointer>
#include <QWidget>

namespace kinorell::ui {

/// Asks and tells the user through window-modal message boxes and an input dialog. Both are opened
/// with open(), never exec(): the call returns at once and the answer arrives through the callback
/// when the user closes the box, so the event loop (and the relay with it) never stops.
class DialogPrompter : public Prompter {
public:
    /// The boxes belong to `parent`, which may be set later (the engine exists before the window).
    explicit DialogPrompter(QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent);

    void message(const QString& title, const QString& text, Icon icon,
                 std::function<void()> dismissed = {}) override;
    void askText(const QString& title, const QString& prompt,
                 std::function<void(const QString& answer)> answered) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace kinorell::ui
