#pragma once

// An in-memory game client for tests: a ClientLocator that finds it and a ClientProcess that reads
// and writes its bytes. The test keeps the FakeClient and looks at (or breaks) it while the code
// under test holds its process.
//
//   auto client = FakeClient::ofBuild(2);          // build 2's entries hold its built-in names
//   FakeClientLocator locator;
//   locator.client = client;                       // "running"; reset() it for "no client"
//   ... activate ...
//   EXPECT_EQ(client->entry(2, 1), loopbackEntry());
//   client->failWrites = true;                     // every write now transfers nothing

#include "core/state.h"
#include "platform/client_process.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

namespace kinorell::testing {

/// The four host names a freshly started client keeps in its login host entries 1 to 4.
inline QByteArray builtInEntryName(int entry) {
    return QByteArray(kBuiltInLoginServers[static_cast<std::size_t>(entry - 1)]);
}

/// An entry of `build` naming `host` and, where the build has a port field, `port`: the bytes
/// Kinorell reads and writes.
inline QByteArray entryBytes(int build, const QByteArray& host, std::uint32_t port = kGamePort) {
    const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
    QByteArray bytes = host;
    bytes.resize(static_cast<qsizetype>(row.hostFieldSize), '\0');
    if (row.hasPortField) {
        for (int i = 0; i < 4; ++i) {
            bytes.append(static_cast<char>((port >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

/// What Activate leaves in each entry of builds 1 to 4: the loopback host name and ten zero bytes,
/// 19 bytes; with `build` and `port`, what it leaves in an entry of that build.
inline QByteArray loopbackEntry(int build = 1, std::uint32_t port = kGamePort) {
    return entryBytes(build, kLoopbackHostName, port);
}

/// The memory of a pretend client: only the bytes that were put there exist; touching any other
/// byte fails the whole transfer, as a read of unmapped memory does.
struct FakeClient {
    std::map<std::uint32_t, char> memory;
    /// Writes (address, bytes) that transferred, in order.
    std::vector<std::pair<std::uint32_t, QByteArray>> writes;
    /// Transfers that fail although the memory is there.
    bool failReads = false;
    bool failWrites = false;
    std::set<std::uint32_t> failWritesAt;
    /// When set, failed transfers report that the system refused access.
    bool refuseAccess = false;
    /// False once the process has "exited": its open processes fail everything.
    bool running = true;
    /// Processes (handles) open on this client now.
    int openProcesses = 0;

    /// Places `bytes` at `address`.
    void put(std::uint32_t address, const QByteArray& bytes) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            memory[address + static_cast<std::uint32_t>(i)] = bytes[i];
        }
    }

    /// The `length` bytes at `address`; empty if any of them is not there.
    [[nodiscard]] QByteArray bytes(std::uint32_t address, std::size_t length) const {
        QByteArray out;
        for (std::size_t i = 0; i < length; ++i) {
            auto it = memory.find(address + static_cast<std::uint32_t>(i));
            if (it == memory.end()) {
                return {};
            }
            out.append(it->second);
        }
        return out;
    }

    /// The bytes of login host entry `entry` of build `build` that Kinorell reads and writes: 19
    /// for builds 1 to 4, the 100-byte host field and the port for the others.
    [[nodiscard]] QByteArray entry(int build, int entry) const {
        const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
        return bytes(row[entry], row.entrySize());
    }

    /// Every entry of `build`, in entry order.
    [[nodiscard]] QList<QByteArray> entries(int build) const {
        QList<QByteArray> all;
        for (int e = 1; e <= kClientBuilds[static_cast<std::size_t>(build)].entryCount; ++e) {
            all.append(entry(build, e));
        }
        return all;
    }

    /// Puts `entries` (in entry order) into the entries of `build`, each zero-padded to the 0x70
    /// bytes between entries.
    void putEntries(int build, const QList<QByteArray>& entries) {
        const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
        for (int e = 1; e <= row.entryCount && e <= entries.size(); ++e) {
            QByteArray bytes = entries[e - 1];
            bytes.resize(std::max<qsizetype>(bytes.size(), kEntrySpacing), '\0');
            put(row[e], bytes);
        }
    }

    /// A client of build `build` as it starts: entry e holds built-in name e (and the port of that
    /// server, where the build has a port field). `entry1` replaces the first name (e.g. an
    /// unknown client's).
    static std::shared_ptr<FakeClient> ofBuild(int build, std::optional<QByteArray> entry1 = {}) {
        auto client = std::make_shared<FakeClient>();
        QList<QByteArray> entries;
        for (int e = 1; e <= kClientBuilds[static_cast<std::size_t>(build)].entryCount; ++e) {
            const int builtIn = (e - 1) % 5 + 1;
            entries.append(
                entryBytes(build, (e == 1 && entry1) ? *entry1 : builtInEntryName(builtIn),
                           builtIn == kTestServerIndex + 1 ? kTestServerPort : kGamePort));
        }
        client->putEntries(build, entries);
        return client;
    }

    /// A client of build `build` whose every entry an IP changer pointed at `host` and `port`.
    static std::shared_ptr<FakeClient> ofServer(int build, const QByteArray& host,
                                                std::uint32_t port = kGamePort) {
        auto client = std::make_shared<FakeClient>();
        client->putEntries(
            build, QList<QByteArray>(kClientBuilds[static_cast<std::size_t>(build)].entryCount,
                                     entryBytes(build, host, port)));
        return client;
    }
};

class FakeClientProcess : public platform::ClientProcess {
public:
    explicit FakeClientProcess(std::shared_ptr<FakeClient> client)
        : m_client(std::move(client)) {
        ++m_client->openProcesses;
    }
    ~FakeClientProcess() override { --m_client->openProcesses; }
    FakeClientProcess(const FakeClientProcess&) = delete;
    FakeClientProcess& operator=(const FakeClientProcess&) = delete;

    std::size_t read(std::uint32_t address, std::span<char> out) override {
        QByteArray bytes;
        if (m_client->running && !m_client->failReads) {
            bytes = m_client->bytes(address, out.size());
        }
        if (out.empty() || bytes.size() != static_cast<qsizetype>(out.size())) {
            return fail(QStringLiteral("read"));
        }
        std::copy(bytes.begin(), bytes.end(), out.begin());
        m_lastError.clear();
        return out.size();
    }

    std::size_t write(std::uint32_t address, std::span<const char> bytes) override {
        const bool allThere =
            m_client->bytes(address, bytes.size()).size() == static_cast<qsizetype>(bytes.size());
        if (bytes.empty() || !m_client->running || m_client->failWrites ||
            m_client->failWritesAt.count(address) != 0 || !allThere) {
            return fail(QStringLiteral("write"));
        }
        const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        m_client->put(address, data);
        m_client->writes.emplace_back(address, data);
        m_lastError.clear();
        return bytes.size();
    }

    [[nodiscard]] QString lastError() const override { return m_lastError; }
    [[nodiscard]] bool accessRefused() const override { return m_refused; }

private:
    std::size_t fail(const QString& what) {
        m_refused = m_client->refuseAccess;
        m_lastError = m_refused ? QStringLiteral("fake client: %1 refused").arg(what)
                                : QStringLiteral("fake client: %1 failed").arg(what);
        return 0;
    }

    std::shared_ptr<FakeClient> m_client;
    QString m_lastError;
    bool m_refused = false;
};

/// Finds `client` while it is set and running, under process id `processId`.
class FakeClientLocator : public platform::ClientLocator {
public:
    std::shared_ptr<FakeClient> client;
    std::uint32_t processId = 4242;
    /// When set, open() refuses as the system would without the needed rights.
    bool refuseOpen = false;
    int finds = 0;
    int opens = 0;

    std::optional<std::uint32_t> findClient() override {
        ++finds;
        if (!client || !client->running) {
            return std::nullopt;
        }
        return processId;
    }

    std::unique_ptr<platform::ClientProcess> open(std::uint32_t id) override {
        ++opens;
        if (refuseOpen || !client || id != processId) {
            return nullptr;
        }
        return std::make_unique<FakeClientProcess>(client);
    }
};

} // namespace kinorell::testing
