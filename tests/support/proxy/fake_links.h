#pragma once

// Fake client and server links for tests of the relay and the player: they record what the code
// under test does to them (sends, closes, listens, connects) and let the test play the part of the
// client and the server by raising the links' events.

#include "proxy/link.h"
#include "proxy/relay_timer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

namespace kinorell::test {

/// One line per action on either link, in the order they happened, shared by the two fakes when a
/// test wants to check the order across them: "client send 07 00 B4", "server connect h:7171".
using Journal = std::vector<std::string>;

namespace detail {
inline std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper().toStdString();
}
} // namespace detail

class FakeClientLink final : public ClientLink {
public:
    explicit FakeClientLink(Journal* journal = nullptr)
        : m_journal(journal) {}

    // What the code under test did.
    std::vector<QByteArray> sent;    ///< blocks sent while a client was connected
    std::vector<QByteArray> dropped; ///< blocks sent while no client was connected
    int listenCount = 0;
    int closeCount = 0;

    // How the link behaves.
    LinkState current = LinkState::Closed;
    bool listenSucceeds = true;
    std::uint16_t port = 7171;
    /// The port a listen on port 0 gets, as if the system chose it.
    std::uint16_t freePort = 50000;
    QString error;
    /// Bytes sent and not yet read by the client (clientReads() drains them).
    qint64 pending = 0;
    /// The relay asked the link to stop handing on what the client sends.
    bool paused = false;

    bool listen() override {
        ++listenCount;
        note("client listen");
        if (!listenSucceeds) {
            return false;
        }
        if (port == 0) {
            port = freePort;
        }
        current = LinkState::Listening;
        return true;
    }
    void setListenPort(std::uint16_t newPort) override { port = newPort; }
    void close() override {
        ++closeCount;
        note("client close");
        current = LinkState::Closed;
        pending = 0;
    }
    void send(const QByteArray& block) override {
        if (current != LinkState::Connected) {
            note("client drop " + detail::hexOf(block));
            dropped.push_back(block);
            return;
        }
        note("client send " + detail::hexOf(block));
        sent.push_back(block);
        pending += block.size();
    }
    [[nodiscard]] LinkState state() const override { return current; }
    [[nodiscard]] qint64 bytesToWrite() const override { return pending; }
    [[nodiscard]] QString errorString() const override { return error; }
    [[nodiscard]] std::uint16_t listenPort() const override { return port; }
    void pauseReading() override { paused = true; }
    void resumeReading() override { paused = false; }

    // The client's side of the story.
    void clientConnects() {
        current = LinkState::Connected;
        Q_EMIT accepted();
    }
    void clientSends(const QByteArray& block) { Q_EMIT blockReceived(block); }
    void clientCloses() {
        current = LinkState::Closed;
        pending = 0;
        Q_EMIT disconnected();
    }
    /// The client reads `bytes` of what was sent (all of it by default).
    void clientReads(qint64 bytes = -1) {
        if (bytes < 0 || bytes > pending) {
            bytes = pending;
        }
        pending -= bytes;
        Q_EMIT bytesWritten(bytes);
    }

private:
    void note(std::string line) {
        if (m_journal != nullptr) {
            m_journal->push_back(std::move(line));
        }
    }

    Journal* m_journal;
};

class FakeServerLink final : public ServerLink {
public:
    explicit FakeServerLink(Journal* journal = nullptr)
        : m_journal(journal) {}

    struct Endpoint {
        QString host;
        std::uint16_t port = 0;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };

    // What the code under test did.
    std::vector<Endpoint> connects;
    std::vector<QByteArray> sent;    ///< blocks sent while connected
    std::vector<QByteArray> dropped; ///< blocks sent while not connected
    int closeCount = 0;

    LinkState current = LinkState::Closed;
    /// Every connect fails before it returns, as a socket may do for an address it cannot use.
    bool failAtOnce = false;
    /// Bytes sent and not yet read by the server (serverReads() drains them).
    qint64 pending = 0;
    /// The relay asked the link to stop handing on what the server sends.
    bool paused = false;

    void connectToServer(const QString& host, std::uint16_t port) override {
        note("server connect " + host.toStdString() + ":" + std::to_string(port));
        connects.push_back({host, port});
        current = LinkState::Connecting;
        if (failAtOnce) {
            serverFails();
        }
    }
    void close() override {
        ++closeCount;
        note("server close");
        current = LinkState::Closed;
        pending = 0;
        paused = false;
    }
    void send(const QByteArray& block) override {
        if (current != LinkState::Connected) {
            note("server drop " + detail::hexOf(block));
            dropped.push_back(block);
            return;
        }
        note("server send " + detail::hexOf(block));
        sent.push_back(block);
        pending += block.size();
    }
    [[nodiscard]] LinkState state() const override { return current; }
    [[nodiscard]] qint64 bytesToWrite() const override { return pending; }
    void pauseReading() override { paused = true; }
    void resumeReading() override { paused = false; }

    // The server's side of the story.
    void serverAccepts() {
        current = LinkState::Connected;
        Q_EMIT connected();
    }
    void serverSends(const QByteArray& block) { Q_EMIT blockReceived(block); }
    void serverCloses() {
        current = LinkState::Closed;
        Q_EMIT disconnected();
    }
    /// The server reads `bytes` of what was sent (all of it by default).
    void serverReads(qint64 bytes = -1) {
        if (bytes < 0 || bytes > pending) {
            bytes = pending;
        }
        pending -= bytes;
        Q_EMIT bytesWritten(bytes);
    }
    void serverFails(int number = 0, const QString& description = QStringLiteral("refused")) {
        current = LinkState::Error;
        Q_EMIT errorOccurred(number, description);
    }

private:
    void note(std::string line) {
        if (m_journal != nullptr) {
            m_journal->push_back(std::move(line));
        }
    }

    Journal* m_journal;
};

/// Relay timers on a clock that moves only when the test says so: advance() runs out the timers
/// that fall due on the way, earliest first, each at its own moment.
class FakeTimers {
public:
    FakeTimers() = default;
    FakeTimers(const FakeTimers&) = delete;
    FakeTimers& operator=(const FakeTimers&) = delete;

    qint64 now = 0;

    [[nodiscard]] RelayTimerFactory factory() {
        return [this](std::function<void()> timeout) -> std::unique_ptr<RelayTimer> {
            return std::make_unique<Timer>(*this, std::move(timeout));
        };
    }

    void advance(qint64 ms) {
        const qint64 target = now + ms;
        while (true) {
            Timer* next = nullptr;
            for (Timer* timer : m_timers) {
                if (timer->active && timer->due <= target && (!next || timer->due < next->due)) {
                    next = timer;
                }
            }
            if (next == nullptr) {
                break;
            }
            now = next->due;
            next->active = false;
            next->timeout();
        }
        now = target;
    }

private:
    struct Timer final : RelayTimer {
        Timer(FakeTimers& clock, std::function<void()> onTimeout)
            : owner(clock)
            , timeout(std::move(onTimeout)) {
            owner.m_timers.push_back(this);
        }
        ~Timer() override { std::erase(owner.m_timers, this); }
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

        void start(int ms) override {
            active = true;
            due = owner.now + ms;
        }
        void stop() override { active = false; }
        [[nodiscard]] bool isActive() const override { return active; }

        FakeTimers& owner;
        std::function<void()> timeout;
        bool active = false;
        qint64 due = 0;
    };

    std::vector<Timer*> m_timers;
};

} // namespace kinorell::test
