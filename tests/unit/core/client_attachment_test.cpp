#include "core/client_attachment.h"
#include "core/found_entries.h"
#include "core/log.h"
#include "core/state.h"
#include "support/core/fake_client.h"
#include "support/core/memory_log.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using testing::entryBytes;
using testing::FakeClient;
using testing::FakeClientLocator;
using testing::loopbackEntry;

QByteArray padded(QByteArray name, qsizetype size) {
    name.resize(size, '\0');
    return name;
}

/// Entry 1 of a client of no known build: no host name and no terminator anywhere.
const QByteArray kGarbage(100, '\xFF');

class ClientAttachmentTest : public ::testing::Test {
protected:
    [[nodiscard]] QByteArray logText() const { return logLines.text(); }

    test::LogLines logLines;
    Log log{logLines.sink()};
    AttachedClient attached;
    Settings settings;
    FakeClientLocator locator;
    ClientAttachment attachment{attached, settings, locator, log};
};

// --- GetVersionNumber: which row's entry 1 identifies the client ---------------------------------

struct IdentifyCase {
    const char* name;
    /// Entry 1 of the rows that the client has in its memory; the other rows cannot be read.
    std::vector<std::pair<int, QByteArray>> entries1;
    std::int16_t expected;
};

class GetVersionNumberTest : public ClientAttachmentTest,
                             public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(GetVersionNumberTest, FirstMatchingRowWins) {
    auto client = std::make_shared<FakeClient>();
    for (const auto& [row, bytes] : GetParam().entries1) {
        client->put(attached.LoginHostAddresses[row][1], padded(bytes, 19));
    }
    locator.client = client;
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GetVersionNumberTest,
    ::testing::Values(
        IdentifyCase{
            "ServerInRowOneBeatsRowTwo", {{1, "server.tibia.com"}, {2, "server2.tibia.com"}}, 1},
        IdentifyCase{"TibiaPrefix", {{3, "tibia1.cipsoft.com"}}, 3},
        IdentifyCase{"AlreadyRedirected", {{2, "localhost"}}, 2},
        IdentifyCase{"UnreadableRowsAreSkipped", {{4, "server.tibia.com"}}, 4},
        IdentifyCase{"RowOneUnknownRowThreeKnown", {{1, "login.example.org"}, {3, "server"}}, 3},
        IdentifyCase{"ComparisonIsCaseSensitive", {{1, "Server.tibia.com"}, {2, "TIBIA"}}, 0},
        IdentifyCase{"PartialPrefixes", {{1, "serve"}, {2, "tibi"}, {3, "localhos"}}, 0},
        IdentifyCase{"NothingReadable", {}, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ClientAttachmentTest, NoClientIsVersionZero) {
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), 0);
    EXPECT_EQ(attached.ClientProcess, nullptr);
    EXPECT_EQ(attached.ClientProcessId, 0u);
}

TEST_F(ClientAttachmentTest, KnownNamesInTheOtherEntriesDoNotMakeUpForEntryOne) {
    // Entries 2 to 4 hold known names ("server2...", "tibia1...", "tibia2..."), entry 1 no name.
    locator.client = FakeClient::ofBuild(1, kGarbage.left(19));
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), 0);
}

// --- Every build: identification, Activate and the write-back -----------------------------------

enum class Shape { Plain, IpChanged, Redirected, Garbage, FailedRead };

struct BuildCase {
    int build;
    Shape shape;
};

std::string caseName(const ::testing::TestParamInfo<BuildCase>& info) {
    static const char* const names[] = {"Plain", "IpChanged", "Redirected", "Garbage",
                                        "FailedRead"};
    return "Build" + std::to_string(info.param.build) + "_" +
           names[static_cast<int>(info.param.shape)];
}

class EveryBuildTest : public ClientAttachmentTest,
                       public ::testing::WithParamInterface<BuildCase> {
protected:
    /// The port Kinorell listens on in these cases.
    static constexpr std::uint16_t kRelayPort = 47123;

    /// An IP changer's entry: the server's name, its terminator, then what was left of a longer
    /// name before, which the write-back must put back too; and the server's port.
    static QByteArray ipChangedEntry(int build) {
        QByteArray bytes = entryBytes(build, "play.example.org", 7272);
        bytes[17] = 'l';
        bytes[18] = 'd';
        return bytes;
    }

    std::shared_ptr<FakeClient> makeClient() const {
        const int build = GetParam().build;
        const int entries = kClientBuilds[static_cast<std::size_t>(build)].entryCount;
        switch (GetParam().shape) {
        case Shape::Plain:
            return FakeClient::ofBuild(build);
        case Shape::IpChanged: {
            auto client = std::make_shared<FakeClient>();
            client->putEntries(build, QList<QByteArray>(entries, ipChangedEntry(build)));
            return client;
        }
        case Shape::Redirected:
            return FakeClient::ofServer(build, kLoopbackHostName, 50000);
        case Shape::Garbage:
            return FakeClient::ofBuild(
                build, kGarbage.left(kClientBuilds[static_cast<std::size_t>(build)].hostFieldSize));
        case Shape::FailedRead: {
            auto client = FakeClient::ofBuild(build);
            client->failReads = true;
            return client;
        }
        }
        return nullptr;
    }
};

TEST_P(EveryBuildTest, IsIdentifiedRedirectedAndWrittenBack) {
    const auto [build, shape] = GetParam();
    const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
    auto client = makeClient();
    const QList<QByteArray> before = client->entries(build);
    locator.client = client;

    const auto result = attachment.activate(kRelayPort);

    if (shape == Shape::Garbage || shape == Shape::FailedRead) {
        EXPECT_TRUE(result.wrongClient);
        attachment.writeBack();
        EXPECT_TRUE(client->writes.empty()) << "nothing is ever written into an unknown client";
        return;
    }
    ASSERT_FALSE(result.wrongClient);
    EXPECT_EQ(attached.ClientVersion, build);
    EXPECT_EQ(result.failedWrites, 0);
    // The loopback name over the whole host field, and Kinorell's port where there is a field.
    EXPECT_EQ(client->entries(build),
              QList<QByteArray>(row.entryCount, loopbackEntry(build, kRelayPort)));

    if (shape == Shape::IpChanged) {
        ASSERT_TRUE(result.server.has_value());
        EXPECT_EQ(result.server->host, "play.example.org");
        EXPECT_EQ(result.server->port, row.hasPortField ? 7272 : kGamePort);
    } else {
        EXPECT_FALSE(result.server.has_value());
    }

    attachment.writeBack();

    // A server of the user's own, and whatever a build with ports held, come back byte for byte;
    // the older builds otherwise get the first login server.
    if (shape == Shape::IpChanged || row.hasPortField) {
        EXPECT_EQ(client->entries(build), before) << "exactly what Activate found";
    } else {
        EXPECT_EQ(client->entries(build),
                  QList<QByteArray>(row.entryCount, entryBytes(build, "server.tibia.com")));
    }
}

std::vector<BuildCase> everyBuildCase() {
    std::vector<BuildCase> cases;
    for (int build = 1; build < static_cast<int>(kClientBuilds.size()); ++build) {
        for (Shape shape : {Shape::Plain, Shape::IpChanged, Shape::Redirected, Shape::Garbage,
                            Shape::FailedRead}) {
            cases.push_back({build, shape});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryBuildTest, ::testing::ValuesIn(everyBuildCase()), caseName);

/// A 7.60 client pointed at a server, with one thing about its entries changed.
struct ShapeCase {
    const char* name;
    std::function<void(QList<QByteArray>&)> change;
    std::int16_t expected;
};

class PortBuildShapeTest : public ClientAttachmentTest,
                           public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PortBuildShapeTest, EveryEntryMustHoldAHostAndAPort) {
    QList<QByteArray> entries(5, entryBytes(7, "play.example.org", 7171));
    GetParam().change(entries);
    auto client = std::make_shared<FakeClient>();
    client->putEntries(7, entries);
    locator.client = client;
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortBuildShapeTest,
    ::testing::Values(
        ShapeCase{"HostOf99Bytes", [](auto& e) { e[1] = entryBytes(7, QByteArray(99, 'a'), 7171); },
                  7},
        ShapeCase{"PortsAtTheirBounds",
                  [](auto& e) {
                      e[0] = entryBytes(7, "a", 1);
                      e[4] = entryBytes(7, "b", 65535);
                  },
                  7},
        ShapeCase{"HostFieldWithoutTerminator",
                  [](auto& e) { e[2].replace(0, 100, QByteArray(100, 'a')); }, 0},
        ShapeCase{"EmptyHost", [](auto& e) { e[1] = entryBytes(7, "", 7171); }, 0},
        ShapeCase{"UnprintableByte", [](auto& e) { e[3][4] = '\x07'; }, 0},
        ShapeCase{"PortZero", [](auto& e) { e[4] = entryBytes(7, "play.example.org", 0); }, 0},
        ShapeCase{"PortAbove65535",
                  [](auto& e) { e[4] = entryBytes(7, "play.example.org", 65536); }, 0},
        ShapeCase{"FifthEntryMissing", [](auto& e) { e.removeLast(); }, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ClientAttachmentTest, RulesAreTriedInTheirOrder) {
    // A valid 7.60 layout and a build-4 entry 1 that begins with "server": the older rule first.
    auto client = FakeClient::ofServer(7, "play.example.org", 7171);
    client->put(kClientBuilds[4][1], padded("server.example", 19));
    locator.client = client;
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), 4);

    // A valid 7.40 layout and valid build-1 names: the builds with a port before the older shapes.
    client = FakeClient::ofServer(5, "play.example.org", 7171);
    client->putEntries(1, QList<QByteArray>(4, padded("play.example.org", 19)));
    locator.client = client;
    attachment.AttachClient();
    EXPECT_EQ(attachment.GetVersionNumber(), 5);
}

TEST_F(ClientAttachmentTest, ARepeatedActivateKeepsWhatTheFirstOneFound) {
    auto client = FakeClient::ofServer(6, "play.example.org", 7272);
    const QList<QByteArray> before = client->entries(6);
    locator.client = client;
    ASSERT_TRUE(attachment.activate(40000).server.has_value());

    const auto again = attachment.activate(40001); // finds the loopback name now
    EXPECT_FALSE(again.wrongClient);
    EXPECT_FALSE(again.server.has_value());
    EXPECT_EQ(client->entry(6, 3), loopbackEntry(6, 40001));

    attachment.writeBack();
    EXPECT_EQ(client->entries(6), before);
}

TEST_F(ClientAttachmentTest, WhatWasFoundBelongsToTheProcessItWasFoundIn) {
    auto first = FakeClient::ofServer(7, "play.example.org", 7272);
    locator.client = first;
    ASSERT_TRUE(attachment.activate(40000).server.has_value());
    first->running = false;
    (void)attachment.redirectionActive();

    // Another 7.60 started since, already redirected (by an earlier run): what was found in the
    // old client must not land in it.
    auto second = FakeClient::ofServer(7, kLoopbackHostName, 40000);
    locator.client = second;
    locator.processId = 999;
    ASSERT_FALSE(attachment.activate(40001).wrongClient);
    attachment.writeBack();
    EXPECT_EQ(second->entries(7), QList<QByteArray>(5, entryBytes(7, kLoopbackHostName, 40000)))
        << "what this client held, not what the first one did";
}

// --- Activate ------------------------------------------------------------------------------------

class ActivateEachBuildTest : public ClientAttachmentTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ActivateEachBuildTest, RedirectsEveryEntryOfTheIdentifiedBuild) {
    const int build = GetParam();
    auto client = FakeClient::ofBuild(build);
    locator.client = client;

    const auto result = attachment.activate();

    EXPECT_FALSE(result.wrongClient);
    EXPECT_EQ(result.failedWrites, 0);
    EXPECT_EQ(attached.ClientVersion, build);
    EXPECT_TRUE(attached.ClientVersionIdentified);
    for (int entry = 1; entry <= 4; ++entry) {
        EXPECT_EQ(client->entry(build, entry), loopbackEntry()) << "entry " << entry;
        // Only the 19 bytes are written: what follows in the slot is untouched.
        EXPECT_EQ(client->bytes(attached.LoginHostAddresses[build][entry] + 19, 0x70 - 19),
                  QByteArray(0x70 - 19, '\0'));
    }
    EXPECT_EQ(client->writes.size(), 4u);
    EXPECT_EQ(logText(), "Kinorell Activated.\r\nListening for connections from client...\r\n");
    EXPECT_TRUE(attachment.redirectionActive());
}

INSTANTIATE_TEST_SUITE_P(Builds, ActivateEachBuildTest, ::testing::Values(1, 2, 3, 4));

TEST_F(ClientAttachmentTest, RepeatedActivateFindsTheRedirectedClientAndWritesAgain) {
    auto client = FakeClient::ofBuild(1);
    locator.client = client;
    ASSERT_FALSE(attachment.activate().wrongClient);

    const auto again = attachment.activate();

    EXPECT_FALSE(again.wrongClient);
    EXPECT_EQ(again.failedWrites, 0);
    EXPECT_EQ(attached.ClientVersion, 1);
    EXPECT_EQ(client->writes.size(), 8u);
    EXPECT_EQ(client->entry(1, 2), loopbackEntry());
    EXPECT_EQ(logText().count("Kinorell Activated.\r\n"), 2);
    // The earlier handle was released when the new one replaced it.
    EXPECT_EQ(client->openProcesses, 1);
}

TEST_F(ClientAttachmentTest, WrongClientWritesAndLogsNothing) {
    struct Case {
        const char* name;
        std::shared_ptr<FakeClient> client;
    };
    for (const Case& c : {Case{"no client", nullptr},
                          Case{"unknown client", FakeClient::ofBuild(2, kGarbage.left(19))}}) {
        SCOPED_TRACE(c.name);
        locator.client = c.client;
        const auto result = attachment.activate();
        EXPECT_TRUE(result.wrongClient);
        EXPECT_EQ(result.failedWrites, 0);
        EXPECT_FALSE(attached.ClientVersionIdentified);
        if (c.client) {
            EXPECT_TRUE(c.client->writes.empty());
        }
        EXPECT_EQ(logText(), QByteArray());
    }
}

TEST_F(ClientAttachmentTest, FailedWritesAreCountedAndTheRestStillHappens) {
    auto client = FakeClient::ofBuild(3);
    client->failWritesAt = {attached.LoginHostAddresses[3][2], attached.LoginHostAddresses[3][4]};
    locator.client = client;

    const auto result = attachment.activate();

    EXPECT_FALSE(result.wrongClient);
    EXPECT_EQ(result.failedWrites, 2);
    EXPECT_EQ(client->entry(3, 1), loopbackEntry());
    EXPECT_EQ(client->entry(3, 3), loopbackEntry());
    EXPECT_EQ(client->entry(3, 2), padded(testing::builtInEntryName(2), 19));
    EXPECT_EQ(logText(), "Kinorell Activated.\r\nListening for connections from client...\r\n");

    client->failWrites = true;
    EXPECT_EQ(attachment.activate().failedWrites, 4);
}

TEST_F(ClientAttachmentTest, RefusedAccessIsLoggedOnceWithWhatToDo) {
    auto client = FakeClient::ofBuild(4);
    client->failReads = true;
    client->refuseAccess = true;
    locator.client = client;

    EXPECT_TRUE(attachment.activate().wrongClient);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(attachment.redirectionActive());
    }

    EXPECT_EQ(logText(), "fake client: read refused\r\n");
}

TEST_F(ClientAttachmentTest, OrdinaryFailuresAreNotLogged) {
    auto client = FakeClient::ofBuild(4);
    locator.client = client;
    ASSERT_FALSE(attachment.activate().wrongClient);
    client->running = false;
    EXPECT_FALSE(attachment.redirectionActive());
    EXPECT_EQ(logText(), "Kinorell Activated.\r\nListening for connections from client...\r\n");
}

// --- The status panel's read ---------------------------------------------------------------------

TEST_F(ClientAttachmentTest, ClientStartedLaterIsAttachedByTheStatusReadButNotRedirected) {
    EXPECT_FALSE(attachment.redirectionActive()); // nothing running: no handle
    EXPECT_EQ(attached.ClientProcess, nullptr);

    auto client = FakeClient::ofBuild(4);
    locator.client = client;
    EXPECT_FALSE(attachment.redirectionActive()); // this read attaches
    EXPECT_NE(attached.ClientProcess, nullptr);
    EXPECT_EQ(attached.ClientProcessId, locator.processId);
    EXPECT_FALSE(attachment.redirectionActive()); // attached, entries still the built-in names
    EXPECT_TRUE(client->writes.empty());

    ASSERT_FALSE(attachment.activate().wrongClient);
    EXPECT_TRUE(attachment.redirectionActive());
}

TEST_F(ClientAttachmentTest, ClientThatExitsIsDroppedAndItsSuccessorFound) {
    auto first = FakeClient::ofBuild(2);
    locator.client = first;
    ASSERT_FALSE(attachment.activate().wrongClient);
    ASSERT_TRUE(attachment.redirectionActive());

    first->running = false;
    EXPECT_FALSE(attachment.redirectionActive());
    EXPECT_EQ(attached.ClientProcess, nullptr); // no handle left to a process that is gone
    EXPECT_EQ(first->openProcesses, 0);
    EXPECT_FALSE(attached.ClientVersionIdentified);

    auto second = FakeClient::ofBuild(2);
    locator.client = second;
    locator.processId = 5151;
    EXPECT_FALSE(attachment.redirectionActive());
    EXPECT_EQ(attached.ClientProcessId, 5151u);
    EXPECT_FALSE(attachment.redirectionActive()); // a new client carries its own names again
}

// --- The write-back at shut-down -----------------------------------------------------------------

TEST_F(ClientAttachmentTest, WriteBackRestoresTheFirstLoginServerInTheIdentifiedClient) {
    auto client = FakeClient::ofBuild(1);
    locator.client = client;
    ASSERT_FALSE(attachment.activate().wrongClient);

    attachment.writeBack();

    for (int entry = 1; entry <= 4; ++entry) {
        EXPECT_EQ(client->entry(1, entry), padded("server.tibia.com", 19)) << "entry " << entry;
    }
    EXPECT_FALSE(attachment.redirectionActive());
}

struct UnidentifiedCase {
    const char* name;
    /// Brings the attachment to the state in question with `client` running.
    std::function<void(ClientAttachment&, FakeClientLocator&, std::shared_ptr<FakeClient>)> arrange;
};

class WriteBackUnidentifiedTest : public ClientAttachmentTest,
                                  public ::testing::WithParamInterface<UnidentifiedCase> {};

TEST_P(WriteBackUnidentifiedTest, LeavesTheClientAlone) {
    auto client = FakeClient::ofBuild(4);
    GetParam().arrange(attachment, locator, client);
    ASSERT_NE(attached.ClientProcess, nullptr);

    attachment.writeBack();

    EXPECT_TRUE(client->writes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBackUnidentifiedTest,
    ::testing::Values(
        // Attached by the status read only: row 4 is the start value, not an identification.
        UnidentifiedCase{"AttachedButNeverActivated",
                         [](auto& attachment, auto& locator, auto client) {
                             locator.client = client;
                             (void)attachment.redirectionActive();
                         }},
        UnidentifiedCase{"UnknownClientAtActivation",
                         [](auto& attachment, auto& locator, auto client) {
                             client->put(kClientBuilds[4][1], kGarbage.left(19));
                             locator.client = client;
                             (void)attachment.activate();
                         }},
        // A client was identified, exited, and another one was started and attached since.
        UnidentifiedCase{"RestartedClient",
                         [](auto& attachment, auto& locator, auto client) {
                             auto identified = FakeClient::ofBuild(4);
                             locator.client = identified;
                             ASSERT_FALSE(attachment.activate().wrongClient);
                             identified->running = false;
                             (void)attachment.redirectionActive();
                             locator.client = client;
                             locator.processId = 777;
                             (void)attachment.redirectionActive();
                         }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- What Activate found, kept on disk until it is put back -------------------------------------

/// Two runs of Kinorell one after the other, sharing the folder of the settings: the first may
/// end without its write-back, as a killed or crashed run does.
class KeptBetweenRuns : public ::testing::Test {
protected:
    struct Run {
        explicit Run(KeptBetweenRuns& test)
            : attachment(attached, settings, test.locator, test.log, &test.store) {}
        AttachedClient attached;
        Settings settings;
        ClientAttachment attachment;
    };

    [[nodiscard]] QStringList keptFiles() const {
        return QDir(folder.path()).entryList(QDir::Files);
    }

    QTemporaryDir folder;
    FoundEntriesStore store{folder.path()};
    test::LogLines logLines;
    Log log{logLines.sink()};
    FakeClientLocator locator;
};

class KeptForEveryBuild : public KeptBetweenRuns, public ::testing::WithParamInterface<int> {};

TEST_P(KeptForEveryBuild, ARunEndedWithoutItsWriteBackLeavesTheNextOneWhatWasFound) {
    const int build = GetParam();
    // An IP changer's entries, each different, with what was left of longer names behind them.
    const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
    QList<QByteArray> found;
    for (int e = 1; e <= row.entryCount; ++e) {
        QByteArray entry = entryBytes(build, "127.0.0." + QByteArray::number(e + 2), 7272);
        entry[14] = 'x';
        found.append(entry);
    }
    auto client = std::make_shared<FakeClient>();
    client->putEntries(build, found);
    locator.client = client;
    {
        Run killed(*this);
        ASSERT_FALSE(killed.attachment.activate(40000).wrongClient);
        ASSERT_EQ(keptFiles().size(), 1);
    } // ends here: no write-back
    ASSERT_EQ(client->entry(build, 1), loopbackEntry(build, 40000));

    Run next(*this);
    const auto again = next.attachment.activate(40001);
    ASSERT_FALSE(again.wrongClient);
    EXPECT_FALSE(again.server.has_value()) << "the client points at Kinorell now";
    next.attachment.writeBack();

    EXPECT_EQ(client->entries(build), found) << "byte for byte";
    EXPECT_TRUE(keptFiles().isEmpty()) << "put back: nothing is kept any more";
    EXPECT_EQ(logLines.text().count("Kinorell Activated."), 2);
}

INSTANTIATE_TEST_SUITE_P(Builds, KeptForEveryBuild, ::testing::Range(1, 8));

TEST_F(KeptBetweenRuns, AClientFoundWithItsOwnEntriesReplacesWhatWasKept) {
    locator.client = FakeClient::ofServer(7, "old.example.org", 7272);
    {
        Run killed(*this);
        ASSERT_FALSE(killed.attachment.activate(40000).wrongClient);
    }
    // The client was restarted since, and its IP changer pointed it elsewhere.
    auto restarted = FakeClient::ofServer(7, "new.example.org", 7373);
    const QList<QByteArray> found = restarted->entries(7);
    locator.client = restarted;
    Run next(*this);
    ASSERT_EQ(next.attachment.activate(40001).server->host, "new.example.org");
    next.attachment.writeBack();
    EXPECT_EQ(restarted->entries(7), found);
}

TEST_F(KeptBetweenRuns, AnOlderBuildWithItsOwnNamesKeepsNothing) {
    auto client = FakeClient::ofBuild(2);
    locator.client = client;
    {
        Run killed(*this);
        ASSERT_FALSE(killed.attachment.activate().wrongClient);
        EXPECT_TRUE(keptFiles().isEmpty());
    }
    Run next(*this);
    ASSERT_FALSE(next.attachment.activate().wrongClient);
    next.attachment.writeBack();
    EXPECT_EQ(client->entries(2), QList<QByteArray>(4, entryBytes(2, "server.tibia.com")));
}

TEST_F(KeptBetweenRuns, WhatCouldNotBePutBackStaysKept) {
    auto client = FakeClient::ofServer(6, "play.example.org", 7272);
    locator.client = client;
    Run run(*this);
    ASSERT_FALSE(run.attachment.activate(40000).wrongClient);
    client->failWritesAt = {kClientBuilds[6][3]};
    run.attachment.writeBack();
    EXPECT_EQ(keptFiles().size(), 1) << "a later run can still put it back";
}

TEST_F(KeptBetweenRuns, ADamagedFileIsSaid_andWhatTheClientHoldsNowIsKept) {
    auto client = FakeClient::ofServer(7, kLoopbackHostName, 40000);
    locator.client = client;
    QFile damaged(store.filePath(7));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("Kinorell: something else\n7\nzz\n");
    damaged.close();

    Run run(*this);
    ASSERT_FALSE(run.attachment.activate(40000).wrongClient);
    run.attachment.writeBack();

    EXPECT_TRUE(logLines.text().contains("is damaged")) << logLines.text().toStdString();
    EXPECT_EQ(client->entries(7), QList<QByteArray>(5, entryBytes(7, kLoopbackHostName, 40000)))
        << "what the client held when it was found";
}

TEST_F(ClientAttachmentTest, WriteBackWithNoClientDoesNothing) {
    attachment.writeBack();
    EXPECT_EQ(locator.opens, 0);

    auto client = FakeClient::ofBuild(3);
    locator.client = client;
    ASSERT_FALSE(attachment.activate().wrongClient);
    client->running = false;
    attachment.writeBack(); // the writes fail; nothing is reported
    EXPECT_EQ(client->writes.size(), 4u);
}

} // namespace
} // namespace kinorell
