#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QTimer;

namespace kinorell {

/// Where a log's text goes: the log file of the program, or memory in tests.
class LogSink {
public:
    virtual ~LogSink() = default;
    /// Ends what was written so far: the next write starts anew.
    virtual void clear() = 0;
    /// Writes `text` after what was written so far; on failure says why (an empty text: done).
    virtual QString write(const QByteArray& text) = 0;
    /// Where the text goes, for people: the file's path.
    [[nodiscard]] virtual QString place() const = 0;
};

/// The plain-text log of one run: "Kinorell.log" in the data folder (LogFileSink). Each append
/// writes its lines each ended by CR LF. Failures are ignored: logging never stops the program
/// (only begin() reports one).
///
/// A peer on this machine can make the relay log the same line thousands of times a second. So an
/// append repeated more than kBurstLines times within kBurstWindowMs is held instead of written,
/// and once the burst's window has passed one line says how many were held:
/// "Connection request, accepting... (repeated 990 more times)". Ordinary runs never reach that
/// rate, and their log is exactly the lines appended.
class Log {
public:
    static constexpr char kFileName[] = "Kinorell.log";
    static constexpr int kBurstLines = 10;
    static constexpr std::uint32_t kBurstWindowMs = 1000;

    /// A log in `folder`. `tickCount` is the millisecond tick count (wrapping at 2^32) that times
    /// the bursts; the steady clock of the machine when not set.
    explicit Log(const QString& folder, std::function<std::uint32_t()> tickCount = {});
    /// A log written to `sink`.
    explicit Log(std::unique_ptr<LogSink> sink, std::function<std::uint32_t()> tickCount = {});
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// Deletes the file (ends what the sink holds), as every start does before its first line.
    void remove() const;

    /// Starts the log of a run: deletes the old file and appends `lines`. When the file cannot be
    /// written, returns the text that tells the user so (once, at start-up); otherwise an empty
    /// text.
    [[nodiscard]] QString begin(std::initializer_list<QByteArrayView> lines) const;

    /// Appends the lines in order, together. Bytes are written unchanged, zero bytes and line
    /// breaks included.
    void append(std::initializer_list<QByteArrayView> lines) const;
    void append(QByteArrayView line) const { append({line}); }

    /// Writes the summary line of every burst held so far. It also runs by itself a moment after
    /// a burst, so the count is written even when nothing else is logged afterwards.
    void flushRepeats() const;

    /// The log file's path (where the sink writes).
    [[nodiscard]] QString filePath() const { return m_sink->place(); }

private:
    struct Burst {
        QByteArray text; // the lines of the append, as written
        std::uint32_t start = 0;
        int count = 0;
        int held = 0;
    };

    void writeSummaries(std::uint32_t now, bool all) const;
    void armFlush() const;

    std::unique_ptr<LogSink> m_sink;
    std::function<std::uint32_t()> m_tickCount;
    // The burst bookkeeping changes what reaches the file, not what the log is: appends stay
    // const for the many objects that share one log.
    mutable std::vector<Burst> m_bursts;
    mutable std::unique_ptr<QTimer> m_flushTimer;
};

} // namespace kinorell
