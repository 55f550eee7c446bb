// The Linux platform services against the real system: the X11 key map (on a private Xvfb server,
// keys pressed with xdotool) and starting the system information tool found on PATH.
#include "platform/key_state.h"
#include "platform/system_info.h"

#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kinorell::platform {
namespace {

/// Sets environment variables for one scope and puts the old values back.
class Environment {
public:
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

    void set(const QByteArray& name, const std::optional<QByteArray>& value) {
        if (m_saved.find(name) == m_saved.end()) {
            m_saved[name] = qEnvironmentVariableIsSet(name.constData())
                                ? std::optional<QByteArray>(qgetenv(name.constData()))
                                : std::nullopt;
        }
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }

private:
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

/// A private, headless X server for the test.
class XServer {
public:
    XServer() {
        // -displayfd 1: the server picks a free display and writes its number to our pipe.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        (void)QTest::qWaitFor(
            [&] {
                number += m_process.readAllStandardOutput();
                return number.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000);
        if (number.contains('\n')) {
            m_display = ':' + number.trimmed();
        }
    }
    ~XServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    /// ":N", or empty when the server did not start.
    [[nodiscard]] const QByteArray& display() const { return m_display; }

    /// Runs xdotool on this server (for example "keydown Prior").
    bool xdotool(const QStringList& args) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_display;
};

TEST(X11KeyStateTest, NoSystemKeyStateWithoutAnX11Session) {
    struct Case {
        const char* name;
        std::optional<QByteArray> display;
        std::optional<QByteArray> platform;
    };
    const Case cases[] = {
        {"no display", std::nullopt, std::nullopt},
        {"empty display", QByteArray(), QByteArrayLiteral("xcb")},
        {"windows on another platform", QByteArrayLiteral(":0"), QByteArrayLiteral("wayland")},
        {"offscreen", QByteArrayLiteral(":0"), QByteArrayLiteral("offscreen")},
        {"no server at that display", QByteArrayLiteral(":987"), QByteArrayLiteral("xcb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment;
        environment.set("DISPLAY", c.display);
        environment.set("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(createSystemKeyState(), nullptr);
    }
}

TEST(X11KeyStateTest, ReadsPageUpAndPageDownFromTheServersKeyMap) {
    XServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    Environment environment;
    environment.set("DISPLAY", server.display());
    environment.set("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    auto keys = createSystemKeyState();
    ASSERT_NE(keys, nullptr);
    using Key = KeyState::Key;

    EXPECT_FALSE(keys->pressed(Key::PageUp));
    EXPECT_FALSE(keys->pressed(Key::PageDown));

    ASSERT_TRUE(server.xdotool({QStringLiteral("keydown"), QStringLiteral("Prior")}));
    EXPECT_TRUE(keys->pressed(Key::PageUp));
    EXPECT_TRUE(keys->pressed(Key::PageUp)); // still held: every poll counts it
    EXPECT_FALSE(keys->pressed(Key::PageDown));

    ASSERT_TRUE(server.xdotool({QStringLiteral("keyup"), QStringLiteral("Prior")}));
    ASSERT_TRUE(server.xdotool({QStringLiteral("keydown"), QStringLiteral("Next")}));
    EXPECT_FALSE(keys->pressed(Key::PageUp));
    EXPECT_TRUE(keys->pressed(Key::PageDown));

    // Digits of the keypad are not Page Down, whatever NumLock says.
    ASSERT_TRUE(server.xdotool({QStringLiteral("keyup"), QStringLiteral("Next")}));
    ASSERT_TRUE(server.xdotool({QStringLiteral("keydown"), QStringLiteral("KP_3")}));
    EXPECT_FALSE(keys->pressed(Key::PageDown));
    ASSERT_TRUE(server.xdotool({QStringLiteral("keyup"), QStringLiteral("KP_3")}));
}

TEST(X11KeyStateTest, ALostServerReadsAsNoKey) {
    auto server = std::make_unique<XServer>();
    ASSERT_FALSE(server->display().isEmpty()) << "Xvfb did not start";
    Environment environment;
    environment.set("DISPLAY", server->display());
    environment.set("QT_QPA_PLATFORM", std::nullopt);
    auto keys = createSystemKeyState();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(server->xdotool({QStringLiteral("keydown"), QStringLiteral("Prior")}));
    ASSERT_TRUE(keys->pressed(KeyState::Key::PageUp));

    server.reset();

    EXPECT_FALSE(keys->pressed(KeyState::Key::PageUp));
}

TEST(SystemInformationToolTest, StartsAKnownToolFromPathOrSaysThereIsNone) {
    QTemporaryDir bin;
    Environment environment;
    environment.set("PATH", bin.path().toLocal8Bit());
    EXPECT_FALSE(startSystemInformationTool());

    const QString marker = QDir(bin.path()).filePath(QStringLiteral("started"));
    QFile tool(QDir(bin.path()).filePath(QStringLiteral("hardinfo")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + "'\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(startSystemInformationTool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll(), "0\n"); // started without arguments
}

} // namespace
} // namespace kinorell::platform
