#include "core/log.h"

#include "core/log_file_sink.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace kinorell {
namespace {

// Appends longer than this (relayed data in debug mode) are always written: they are rarely
// identical, and tracking them would hold their bytes.
constexpr qsizetype kMaxTrackedText = 256;
// At most this many different appends are tracked at once; others are written as they come.
constexpr std::size_t kMaxBursts = 64;

std::uint32_t steadyTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

QByteArray joined(std::initializer_list<QByteArrayView> lines) {
    QByteArray text;
    for (QByteArrayView line : lines) {
        text.append(line).append("\r\n");
    }
    return text;
}

} // namespace

Log::Log(const QString& folder, std::function<std::uint32_t()> tickCount)
    : Log(std::make_unique<LogFileSink>(folder), std::move(tickCount)) {}

Log::Log(std::unique_ptr<LogSink> sink, std::function<std::uint32_t()> tickCount)
    : m_sink(std::move(sink))
    , m_tickCount(tickCount ? std::move(tickCount) : steadyTickCount) {}

Log::~Log() = default;

void Log::remove() const {
    m_sink->clear();
}

QString Log::begin(std::initializer_list<QByteArrayView> lines) const {
    remove();
    const QString reason = m_sink->write(joined(lines));
    if (reason.isEmpty()) {
        return {};
    }
    return QStringLiteral("Kinorell cannot write its log \"%1\": %2.\n\n"
                          "It runs on without a log. To keep the log and the movies in another "
                          "folder, start it with --folder FOLDER.")
        .arg(QDir::toNativeSeparators(m_sink->place()), reason);
}

void Log::append(std::initializer_list<QByteArrayView> lines) const {
    const std::uint32_t now = m_tickCount();
    writeSummaries(now, false);
    QByteArray text = joined(lines);
    if (text.size() <= kMaxTrackedText) {
        const auto burst = std::find_if(m_bursts.begin(), m_bursts.end(),
                                        [&](const Burst& b) { return b.text == text; });
        if (burst != m_bursts.end()) {
            if (++burst->count > kBurstLines) {
                ++burst->held;
                armFlush();
                return;
            }
        } else if (m_bursts.size() < kMaxBursts) {
            m_bursts.push_back({text, now, 1, 0});
        }
    }
    m_sink->write(text);
}

void Log::flushRepeats() const {
    writeSummaries(m_tickCount(), true);
}

void Log::writeSummaries(std::uint32_t now, bool all) const {
    QByteArray summaries;
    for (auto it = m_bursts.begin(); it != m_bursts.end();) {
        const bool ended = now - it->start >= kBurstWindowMs;
        if (it->held > 0 && (all || ended)) {
            // One line whatever the append held: its first line stands for it.
            const qsizetype firstEnd = it->text.indexOf("\r\n");
            summaries += it->text.left(firstEnd);
            if (firstEnd + 2 < it->text.size()) {
                summaries += " ...";
            }
            summaries += " (repeated " + QByteArray::number(it->held) + " more times)\r\n";
            it->held = 0;
        }
        it = ended ? m_bursts.erase(it) : it + 1;
    }
    if (!summaries.isEmpty()) {
        m_sink->write(summaries);
    }
}

void Log::armFlush() const {
    if (QCoreApplication::instance() == nullptr) {
        return; // no event loop to run a timer: the next append writes the summary
    }
    if (!m_flushTimer) {
        m_flushTimer = std::make_unique<QTimer>();
        m_flushTimer->setSingleShot(true);
        m_flushTimer->setInterval(int(kBurstWindowMs));
        QObject::connect(m_flushTimer.get(), &QTimer::timeout, [this] { flushRepeats(); });
    }
    if (!m_flushTimer->isActive()) {
        m_flushTimer->start();
    }
}

} // namespace kinorell
