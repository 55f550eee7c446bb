// Activate, the status read and the write-back against real client processes: the fake client of
// kinorell-sim, which keeps its login host entries at the game client's fixed addresses.
#include "core/client_attachment.h"
#include "core/log.h"
#include "core/state.h"
#include "integration/fake_client_program.h"
#include "support/core/fake_client.h"
#include "support/log_file.h"

#include <array>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using testing::ChildClientLocator;
using testing::FakeClientProgram;
using testing::loopbackEntry;

const QList<QByteArray> kBuiltInEntries = {"server.tibia.com", "server2.tibia.com",
                                           "tibia1.cipsoft.com", "tibia2.cipsoft.com"};
const QList<QByteArray> kRedirected = {"localhost", "localhost", "localhost", "localhost"};
const QList<QByteArray> kWrittenBack = {"server.tibia.com", "server.tibia.com", "server.tibia.com",
                                        "server.tibia.com"};

class ClientProcessTest : public ::testing::Test {
protected:
    /// Starts a fake client with `args` and makes it visible to the locator.
    std::unique_ptr<FakeClientProgram> startClient(const QStringList& args) {
        auto client = std::make_unique<FakeClientProgram>(args);
        EXPECT_TRUE(client->waitReady()) << "the fake client did not start";
        locator.add(*client);
        return client;
    }

    /// The bytes of an entry that Kinorell reads and writes (19 for builds 1 to 4, the host field
    /// and the port for the others), read through a handle of the test's own.
    QByteArray readEntry(const FakeClientProgram& client, int build, int entry) {
        const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
        auto process = locator.open(client.processId());
        QByteArray bytes(static_cast<qsizetype>(row.entrySize()), '\0');
        if (!process ||
            process->read(row[entry], std::span<char>(bytes.data(), row.entrySize())) == 0) {
            return {};
        }
        return bytes;
    }

    QTemporaryDir folder;
    Log log{folder.path()};
    AttachedClient attached;
    Settings settings;
    ChildClientLocator locator;
    ClientAttachment attachment{attached, settings, locator, log};
};

class ActivateBuildTest : public ClientProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(ActivateBuildTest, IdentifiesTheBuildAndRedirectsEachEntry) {
    const int build = GetParam();
    auto client = startClient({QStringLiteral("--build"), QString::number(build)});

    const auto result = attachment.activate();

    EXPECT_FALSE(result.wrongClient);
    EXPECT_EQ(result.failedWrites, 0);
    EXPECT_EQ(attached.ClientVersion, build);
    EXPECT_EQ(attached.ClientProcessId, client->processId());
    const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
    for (int entry = 1; entry <= row.entryCount; ++entry) {
        EXPECT_EQ(readEntry(*client, build, entry), loopbackEntry(build)) << "entry " << entry;
    }
    // As the client itself now reads them.
    EXPECT_EQ(client->entries(row.entryCount),
              row.hasPortField ? QList<QByteArray>(5, "localhost:7171") : kRedirected);
    EXPECT_TRUE(attachment.redirectionActive());
}

INSTANTIATE_TEST_SUITE_P(Builds, ActivateBuildTest, ::testing::Range(1, 8));

TEST_F(ClientProcessTest, RepeatedActivateOfAClientWhoseEntryOneStartsWithTibia) {
    auto client = startClient({QStringLiteral("--build"), QStringLiteral("3"),
                               QStringLiteral("--entry1"), QStringLiteral("tibia2.cipsoft.com")});
    ASSERT_FALSE(attachment.activate().wrongClient);
    ASSERT_EQ(attached.ClientVersion, 3);

    const auto again = attachment.activate(); // now identified by the loopback name

    EXPECT_FALSE(again.wrongClient);
    EXPECT_EQ(again.failedWrites, 0);
    EXPECT_EQ(attached.ClientVersion, 3);
    EXPECT_EQ(client->entries(), kRedirected);
    EXPECT_EQ(test::readLogFile(folder.path()),
              "Kinorell Activated.\r\nListening for connections from client...\r\n"
              "Kinorell Activated.\r\nListening for connections from client...\r\n");
}

TEST_F(ClientProcessTest, WrongClientIsReportedAndLeftUntouched) {
    EXPECT_TRUE(attachment.activate().wrongClient); // no client at all

    auto client =
        startClient({QStringLiteral("--build"), QStringLiteral("2"), QStringLiteral("--unknown")});
    EXPECT_TRUE(attachment.activate().wrongClient);
    EXPECT_EQ(readEntry(*client, 2, 1), QByteArray(19, '\xFF'));
    EXPECT_EQ(client->entries().mid(1), kBuiltInEntries.mid(1));
    EXPECT_EQ(test::readLogFile(folder.path()), QByteArray());
}

TEST_F(ClientProcessTest, ClientStartedLaterIsAttachedByTheStatusReadButNotRedirected) {
    EXPECT_FALSE(attachment.redirectionActive());
    EXPECT_EQ(attached.ClientProcess, nullptr);

    auto client = startClient({QStringLiteral("--build"), QStringLiteral("4")});
    EXPECT_FALSE(attachment.redirectionActive()); // attaches
    EXPECT_EQ(attached.ClientProcessId, client->processId());
    EXPECT_FALSE(attachment.redirectionActive()); // reads the built-in name
    EXPECT_EQ(client->entries(), kBuiltInEntries);

    ASSERT_FALSE(attachment.activate().wrongClient);
    EXPECT_TRUE(attachment.redirectionActive());
}

TEST_F(ClientProcessTest, WriteBackPutsTheFirstLoginServerIntoTheIdentifiedClient) {
    auto client = startClient({QStringLiteral("--build"), QStringLiteral("1")});
    ASSERT_FALSE(attachment.activate().wrongClient);

    attachment.writeBack();

    EXPECT_EQ(client->entries(), kWrittenBack);
    QByteArray expected("server.tibia.com");
    expected.resize(19, '\0');
    EXPECT_EQ(readEntry(*client, 1, 4), expected);
}

TEST_F(ClientProcessTest, WriteBackLeavesAnUnidentifiedClientAlone) {
    // Build 4, so that the start value of ClientVersion points at its entries: a write-back without
    // an identification would land exactly there.
    auto client = startClient({QStringLiteral("--build"), QStringLiteral("4"),
                               QStringLiteral("--entry1"), QStringLiteral("tibia1.cipsoft.com")});
    EXPECT_FALSE(attachment.redirectionActive());
    ASSERT_NE(attached.ClientProcess, nullptr);

    attachment.writeBack();

    EXPECT_EQ(client->entries(), (QList<QByteArray>{"tibia1.cipsoft.com", "server2.tibia.com",
                                                    "tibia1.cipsoft.com", "tibia2.cipsoft.com"}));
}

TEST_F(ClientProcessTest, ClientThatExitsMidRunIsLetGo) {
    auto client = startClient({QStringLiteral("--build"), QStringLiteral("2")});
    ASSERT_FALSE(attachment.activate().wrongClient);
    ASSERT_TRUE(attachment.redirectionActive());

    client->stop();

    EXPECT_FALSE(attachment.redirectionActive()); // the read fails and re-attaches: nothing there
    EXPECT_EQ(attached.ClientProcess, nullptr);
    EXPECT_FALSE(attached.ClientVersionIdentified);
    attachment.writeBack(); // nothing to write into, nothing happens
    EXPECT_TRUE(attachment.activate().wrongClient);

    auto successor = startClient({QStringLiteral("--build"), QStringLiteral("2")});
    EXPECT_FALSE(attachment.redirectionActive());
    EXPECT_EQ(attached.ClientProcessId, successor->processId());
    EXPECT_FALSE(attachment.activate().wrongClient);
    EXPECT_EQ(successor->entries(), kRedirected);
}

TEST_F(ClientProcessTest, RefusalByTheSystemIsLoggedOnceWithWhatToDo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to become a user other than the client's";
    }
    auto client = startClient({QStringLiteral("--build"), QStringLiteral("4")});
    locator.shareWithEveryone();
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::WriteOther |
                                             QFile::ExeOther);
    // The child runs this test afresh (with a client of its own) and then becomes "nobody", whom
    // the system does not let into root's client.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(2);
            }
            const bool wrongClient = attachment.activate().wrongClient;
            for (int tick = 0; tick < 3; ++tick) {
                (void)attachment.redirectionActive();
            }
            const QByteArray text = test::readLogFile(folder.path());
            std::fputs(text.constData(), stderr);
            std::fflush(stderr);
            _exit(wrongClient && text.count('\n') == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "refused access to the memory of the game client .*ptrace_scope");
}

} // namespace
} // namespace kinorell
