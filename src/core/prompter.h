#pragma once

#include <functional>

#include <QString>

namespace kinorell {

/// How the engine asks the user something or tells the user something in a window. The windows
/// implement it with message boxes and an input dialog; tests answer it directly. Both calls return
/// at once: the answer comes later through the callback, so no nested event loop is ever needed.
class Prompter {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~Prompter() = default;

    /// Shows `text` under `title`; `dismissed` (if any) runs when the user has closed the box.
    virtual void message(const QString& title, const QString& text, Icon icon,
                         std::function<void()> dismissed = {}) = 0;

    /// Asks for a line of text; `answered` receives it, or an empty text when the user cancels.
    virtual void askText(const QString& title, const QString& prompt,
                         std::function<void(const QString& answer)> answered) = 0;
};

} // namespace kinorell
