#pragma once

// A Prompter for code that runs with nobody to answer it: end-to-end tests, benchmarks and fuzz
// targets.

#include "core/prompter.h"

#include <cstdio>
#include <functional>
#include <utility>

#include <QList>
#include <QString>
#include <QTimer>

namespace kinorell::test {

/// Every question gets `answer` (an empty answer is a cancel), every box is closed, and what was
/// shown is kept.
class AnsweringPrompter final : public Prompter {
public:
    /// When the answer comes and the box is closed.
    enum class Reply {
        Later,  ///< from the event loop, as from a window
        AtOnce, ///< inside the call, for code that runs without an event loop
    };
    struct Shown {
        QString title;
        QString text;
        Icon icon = Icon::None;
    };

    explicit AnsweringPrompter(QString answerWith = {}, Reply when = Reply::Later)
        : answer(std::move(answerWith))
        , reply(when) {}

    QString answer; ///< what every question gets
    Reply reply;
    bool echo = false; ///< also writes every message to stderr, for programs that report
    QList<Shown> shown;
    int questions = 0;

    void message(const QString& title, const QString& text, Icon icon,
                 std::function<void()> dismissed) override {
        shown.append({title, text, icon});
        if (echo) {
            std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
        }
        if (!dismissed) {
            return;
        }
        if (reply == Reply::AtOnce) {
            dismissed();
        } else {
            QTimer::singleShot(0, std::move(dismissed));
        }
    }

    void askText(const QString&, const QString&,
                 std::function<void(const QString&)> answered) override {
        ++questions;
        if (reply == Reply::AtOnce) {
            answered(answer);
        } else {
            QTimer::singleShot(0,
                               [answered = std::move(answered), text = answer] { answered(text); });
        }
    }
};

} // namespace kinorell::test
