#pragma once

// The fake client as a real process (kinorell-sim fake-client), for tests that attach to it, and a
// locator that sees only the clients a test started itself, so that tests running side by side
// (or a real client on the machine) never get in each other's way.
//
//   ChildClientLocator locator;
//   FakeClientProgram client({"--build", "2"});
//   ASSERT_TRUE(client.waitReady());
//   locator.add(client);
//   ... attach, activate ...
//   EXPECT_EQ(client.entries(), (QList<QByteArray>{"localhost", ...}));

#include "platform/linux/linux_client_process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>

#ifndef KINORELL_SIM_PROGRAM
#error "Integration tests get KINORELL_SIM_PROGRAM from tests/CMakeLists.txt"
#endif

namespace kinorell::testing {

class FakeClientProgram {
public:
    explicit FakeClientProgram(const QStringList& args) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output.append(m_process.readAllStandardOutput()); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KINORELL_SIM_PROGRAM),
                        QStringList{QStringLiteral("fake-client")} + args);
    }
    ~FakeClientProgram() { stop(); }
    FakeClientProgram(const FakeClientProgram&) = delete;
    FakeClientProgram& operator=(const FakeClientProgram&) = delete;

    /// Waits for the ready line: its login host entries are in place.
    [[nodiscard]] bool waitReady(int timeoutMs = 10000) {
        return waitForLine("ready ", timeoutMs).has_value();
    }

    [[nodiscard]] std::uint32_t processId() const {
        return static_cast<std::uint32_t>(m_process.processId());
    }

    /// The first line of output from now on that starts with `prefix`, if one comes in time.
    std::optional<QByteArray> waitForLine(const QByteArray& prefix, int timeoutMs = 10000) {
        std::optional<QByteArray> found;
        (void)QTest::qWaitFor(
            [&] {
                qsizetype end;
                while (!found && (end = m_output.indexOf('\n')) >= 0) {
                    const QByteArray line = m_output.left(end);
                    m_output.remove(0, end + 1);
                    m_lines.append(line);
                    if (line.startsWith(prefix)) {
                        found = line;
                    }
                }
                return found.has_value() || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }

    /// Every whole line read so far.
    [[nodiscard]] const QList<QByteArray>& lines() const { return m_lines; }

    void send(const QByteArray& command) { m_process.write(command + '\n'); }

    /// The `count` entries as the client itself reads them: the host names (with ":PORT" for the
    /// builds whose entries carry a port).
    QList<QByteArray> entries(int count = 4) {
        send("entries");
        QList<QByteArray> names;
        for (int e = 1; e <= count; ++e) {
            const auto line = waitForLine("entry " + QByteArray::number(e) + ": ");
            names.append(line ? line->mid(9) : QByteArray("<none>"));
        }
        return names;
    }

    /// Ends the process (stdin closed) and waits until it has gone.
    void stop() {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.closeWriteChannel();
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 5000)) {
            m_process.kill();
            (void)QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 5000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QList<QByteArray> m_lines;
};

/// The real Linux locator over a /proc of its own, which lists only the processes added to it.
class ChildClientLocator : public platform::LinuxClientLocator {
public:
    ChildClientLocator()
        : ChildClientLocator(std::make_unique<QTemporaryDir>()) {}

    /// Lets any user look into this /proc, for a test that drops its privileges.
    void shareWithEveryone() {
        QFile::setPermissions(m_proc->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
    }

    /// Where this /proc lives, for a program of the test's that looks for the client there.
    [[nodiscard]] QString path() const { return m_proc->path(); }

    void add(const FakeClientProgram& client) {
        const QString id = QString::number(client.processId());
        QFile::link(QStringLiteral("/proc/") + id, QDir(m_proc->path()).filePath(id));
    }

private:
    explicit ChildClientLocator(std::unique_ptr<QTemporaryDir> proc)
        : LinuxClientLocator(proc->path())
        , m_proc(std::move(proc)) {}

    std::unique_ptr<QTemporaryDir> m_proc;
};

} // namespace kinorell::testing
