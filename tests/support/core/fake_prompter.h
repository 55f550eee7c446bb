#pragma once

// A Prompter for tests: it remembers every message and question, and the test answers them (or
// dismisses the boxes) when it chooses, as a user would.

#include "core/prompter.h"

#include <functional>
#include <vector>

#include <QString>

namespace kinorell::test {

class FakePrompter final : public Prompter {
public:
    struct Message {
        QString title;
        QString text;
        Icon icon = Icon::None;
        std::function<void()> dismissed;
    };
    struct Question {
        QString title;
        QString prompt;
        std::function<void(const QString&)> answered;
    };

    std::vector<Message> messages;
    std::vector<Question> questions;

    void message(const QString& title, const QString& text, Icon icon,
                 std::function<void()> dismissed) override {
        messages.push_back({title, text, icon, std::move(dismissed)});
    }
    void askText(const QString& title, const QString& prompt,
                 std::function<void(const QString&)> answered) override {
        questions.push_back({title, prompt, std::move(answered)});
    }

    /// Closes message `index` as the user would.
    void dismiss(std::size_t index) {
        if (messages.at(index).dismissed) {
            messages.at(index).dismissed();
        }
    }
    /// Answers question `index` (an empty text is a cancel).
    void answer(std::size_t index, const QString& text) { questions.at(index).answered(text); }
};

} // namespace kinorell::test
