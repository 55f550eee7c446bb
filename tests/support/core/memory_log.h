#pragma once

// A log whose text stays in memory, for tests that read what the code under test logged:
//
//   test::LogLines lines;
//   Log log{lines.sink()};
//   ... the code under test appends ...
//   EXPECT_EQ(lines.text(), "Connection request, accepting...\r\n");
//
// The Log above the sink is the program's own, burst holding included; only the file is left out.

#include "core/log.h"

#include <memory>
#include <utility>

#include <QByteArray>
#include <QString>

namespace kinorell::test {

class LogLines {
public:
    /// A sink for one Log; everything written to it lands in text().
    [[nodiscard]] std::unique_ptr<LogSink> sink() const { return std::make_unique<Sink>(m_text); }

    /// Every byte written so far, lines ended by CR LF as in the file.
    [[nodiscard]] QByteArray text() const { return *m_text; }
    /// Forgets what was written so far.
    void clear() const { m_text->clear(); }

private:
    class Sink final : public LogSink {
    public:
        explicit Sink(std::shared_ptr<QByteArray> text)
            : m_text(std::move(text)) {}
        void clear() override { m_text->clear(); }
        QString write(const QByteArray& text) override {
            m_text->append(text);
            return {};
        }
        [[nodiscard]] QString place() const override { return QStringLiteral("memory"); }

    private:
        std::shared_ptr<QByteArray> m_text;
    };

    std::shared_ptr<QByteArray> m_text = std::make_shared<QByteArray>();
};

} // namespace kinorell::test
