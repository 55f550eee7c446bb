#include "core/client_attachment.h"

#include "core/found_entries.h"
#include "core/log.h"
#include "platform/client_process.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kinorell {

namespace {

/// Bytes of entry 1 that the first identification rule compares.
constexpr std::size_t kIdentifyReadSize = 16;

bool startsWith(std::span<const char> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

/// `name` followed by zero bytes to fill a host field of `build`, then `port` where the build has a
/// port field.
QByteArray entryBytes(const ClientBuild& build, std::string_view name, std::uint16_t port) {
    QByteArray bytes(static_cast<qsizetype>(build.entrySize()), '\0');
    std::copy_n(name.begin(), std::min(name.size(), build.hostFieldSize - 1), bytes.begin());
    if (build.hasPortField) {
        const auto at = static_cast<qsizetype>(build.hostFieldSize);
        bytes[at] = static_cast<char>(port & 0xFF);
        bytes[at + 1] = static_cast<char>(port >> 8);
    }
    return bytes;
}

bool isPrintable(char c) {
    return c >= 0x20 && c < 0x7F;
}

} // namespace

std::optional<QByteArray> entryHostName(const ClientBuild& build, const QByteArray& entry) {
    const qsizetype field = std::min(entry.size(), static_cast<qsizetype>(build.hostFieldSize));
    const qsizetype end = entry.left(field).indexOf('\0');
    if (end <= 0) {
        return std::nullopt;
    }
    const QByteArray name = entry.first(end);
    if (!std::all_of(name.begin(), name.end(), isPrintable)) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::uint16_t> entryPort(const ClientBuild& build, const QByteArray& entry) {
    const auto at = static_cast<qsizetype>(build.hostFieldSize);
    if (!build.hasPortField || entry.size() < at + 4) {
        return std::nullopt;
    }
    std::uint32_t port = 0;
    for (int i = 3; i >= 0; --i) {
        port = (port << 8) | static_cast<std::uint8_t>(entry[at + i]);
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

ClientAttachment::ClientAttachment(AttachedClient& client, const Settings& settings,
                                   platform::ClientLocator& locator, const Log& log,
                                   const FoundEntriesStore* kept)
    : m_client(client)
    , m_settings(settings)
    , m_locator(locator)
    , m_log(log)
    , m_kept(kept) {}

void ClientAttachment::AttachClient() {
    const auto processId = m_locator.findClient();
    // The identification belongs to the process it was made on: a client started since then may
    // be another build, and the write-back must never guess.
    if (!processId || *processId != m_client.ClientProcessId) {
        m_client.ClientVersionIdentified = false;
        m_client.LoginHostEntriesFound.clear();
    }
    // Release the earlier handle first, so that no handle to a process that is not the client
    // survives a failed attachment.
    m_client.ClientProcess.reset();
    m_client.ClientProcessId = processId.value_or(0);
    if (processId) {
        m_client.ClientProcess = m_locator.open(*processId);
    }
}

std::int16_t ClientAttachment::GetVersionNumber() {
    if (!m_client.ClientProcess) {
        return 0;
    }
    const auto& builds = m_client.LoginHostAddresses;
    const auto count = static_cast<std::int16_t>(builds.size());
    // The older builds by the first bytes of entry 1: redirected, or one of their own names.
    for (std::int16_t build = 1; build < count; ++build) {
        if (builds[build].hasPortField) {
            continue;
        }
        std::array<char, kIdentifyReadSize> entry1{};
        if (!read(builds[build][1], entry1)) {
            continue;
        }
        if (startsWith(entry1, kLoopbackHostName) || startsWith(entry1, "server") ||
            startsWith(entry1, "tibia")) {
            return build;
        }
    }
    // Then by the shape of the entries, whatever host they name: first the builds that carry a
    // port (their shape says more), then the older ones.
    for (const bool withPort : {true, false}) {
        for (std::int16_t build = 1; build < count; ++build) {
            if (builds[build].hasPortField == withPort && entriesHoldHosts(build)) {
                return build;
            }
        }
    }
    return 0;
}

ClientAttachment::Identification ClientAttachment::identify() {
    Identification result;
    AttachClient();
    result.build = GetVersionNumber();
    if (result.build == 0) {
        // The program ends; the write-back must not touch this client on the way out.
        m_client.ClientVersionIdentified = false;
        m_client.LoginHostEntriesFound.clear();
        return result;
    }
    m_client.ClientVersion = result.build;
    m_client.ClientVersionIdentified = true;

    const ClientBuild& build = m_client.LoginHostAddresses[result.build];
    std::vector<QByteArray> entries;
    for (int e = 1; e <= build.entryCount; ++e) {
        // An entry that cannot be read will not be written either: nothing to keep for it.
        entries.push_back(readBytes(build[e], build.entrySize()).value_or(QByteArray()));
    }
    const std::optional<QByteArray> host = entryHostName(build, entries.front());
    if (!host || *host == kLoopbackHostName) {
        // Redirected already (by this run or an earlier one): what was found before, if anything,
        // is still what belongs there.
        if (m_client.LoginHostEntriesFound.empty() && m_kept != nullptr) {
            QString problem;
            if (auto kept = m_kept->load(result.build, &problem)) {
                m_client.LoginHostEntriesFound = std::move(*kept);
            } else if (!problem.isEmpty()) {
                m_log.append(problem.toLocal8Bit());
            }
        }
        // Nothing known from before: a build that carries ports gets back what it holds now.
        if (m_client.LoginHostEntriesFound.empty() && host && build.hasPortField) {
            keep(result.build, std::move(entries));
        }
        return result;
    }
    const auto isLoginServer = [&](const QByteArray& name) {
        return std::find(m_settings.LoginServers.begin(), m_settings.LoginServers.end(), name) !=
                   m_settings.LoginServers.end() ||
               std::any_of(kBuiltInLoginServers.begin(), kBuiltInLoginServers.end(),
                           [&](const char* builtIn) { return name == builtIn; });
    };
    if (!isLoginServer(*host)) {
        result.server = FoundServer{*host, entryPort(build, entries.front()).value_or(kGamePort)};
    } else if (!build.hasPortField) {
        // An older client with its own names: the write-back gives it the first login server.
        m_client.LoginHostEntriesFound.clear();
        if (m_kept != nullptr) {
            m_kept->remove(result.build);
        }
        return result;
    }
    // A server of the user's own, or any entries of a build that carries ports: put back exactly.
    keep(result.build, std::move(entries));
    return result;
}

void ClientAttachment::keep(int build, std::vector<QByteArray> entries) {
    // On disk first: a run that dies after the client was redirected leaves them for the next.
    QString problem;
    if (m_kept != nullptr && !m_kept->save(build, entries, &problem) && !m_keepFailureLogged) {
        m_keepFailureLogged = true;
        m_log.append(problem.toLocal8Bit());
    }
    m_client.LoginHostEntriesFound = std::move(entries);
}

int ClientAttachment::redirect(std::uint16_t listeningPort) {
    const std::int16_t version = m_client.ClientVersion;
    if (!m_client.ClientVersionIdentified || !isKnownBuild(version)) {
        return 0;
    }
    const ClientBuild& build = m_client.LoginHostAddresses[version];
    const QByteArray replacement = entryBytes(build, kLoopbackHostName, listeningPort);
    int failedWrites = 0;
    for (int entry = 1; entry <= build.entryCount; ++entry) {
        if (!write(build[entry], replacement)) {
            ++failedWrites;
        }
    }
    m_log.append({"Kinorell Activated.", "Listening for connections from client..."});
    return failedWrites;
}

ClientAttachment::Activation ClientAttachment::activate(std::uint16_t listeningPort) {
    Activation result;
    const Identification found = identify();
    if (found.build == 0) {
        result.wrongClient = true;
        return result;
    }
    result.server = found.server;
    result.failedWrites = redirect(listeningPort);
    return result;
}

bool ClientAttachment::redirectionActive() {
    std::array<char, kLoopbackHostNameLength> entry1{};
    const std::int16_t build = m_client.ClientVersion;
    if (!m_client.ClientProcess || !isKnownBuild(build) ||
        !read(m_client.LoginHostAddresses[build][1], entry1)) {
        // A client started or restarted since the last attachment is found here; this read has
        // nothing to show, the next one reads through the new handle.
        AttachClient();
        return false;
    }
    return startsWith(entry1, kLoopbackHostName);
}

void ClientAttachment::writeBack() {
    const std::int16_t version = m_client.ClientVersion;
    if (!m_client.ClientVersionIdentified || !m_client.ClientProcess || !isKnownBuild(version)) {
        return;
    }
    const ClientBuild& build = m_client.LoginHostAddresses[version];
    const std::vector<QByteArray>& found = m_client.LoginHostEntriesFound;
    if (!found.empty()) {
        // Each entry exactly as Activate found it; kept on disk until all of it is back.
        bool allBack = true;
        for (int entry = 1; entry <= build.entryCount; ++entry) {
            const auto index = static_cast<std::size_t>(entry - 1);
            if (index < found.size() && !found[index].isEmpty()) {
                allBack = write(build[entry], found[index]) && allBack;
            }
        }
        if (allBack && m_kept != nullptr) {
            m_kept->remove(version);
        }
        return;
    }
    // The first real login server's name, padded with zero bytes as Activate pads the loopback
    // name, so the entry ends cleanly whatever it held before. A name that would not fit an entry
    // with its terminator is never written: the built-in one is used instead.
    const QByteArray& configured = m_settings.LoginServers[0];
    const std::string_view name =
        (!configured.isEmpty() && static_cast<std::size_t>(configured.size()) < build.hostFieldSize)
            ? std::string_view(configured.constData(), static_cast<std::size_t>(configured.size()))
            : std::string_view(kBuiltInLoginServers[0]);
    const QByteArray bytes = entryBytes(build, name, kGamePort);
    for (int entry = 1; entry <= build.entryCount; ++entry) {
        write(build[entry], bytes); // failures are ignored
    }
}

std::optional<QByteArray> ClientAttachment::readBytes(std::uint32_t address, std::size_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    if (!read(address, std::span<char>(bytes.data(), size))) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<QByteArray>> ClientAttachment::readEntries(int version) {
    const ClientBuild& build = m_client.LoginHostAddresses[static_cast<std::size_t>(version)];
    std::vector<QByteArray> entries;
    for (int e = 1; e <= build.entryCount; ++e) {
        auto bytes = readBytes(build[e], build.entrySize());
        if (!bytes) {
            return std::nullopt;
        }
        entries.push_back(std::move(*bytes));
    }
    return entries;
}

bool ClientAttachment::entriesHoldHosts(int version) {
    const ClientBuild& build = m_client.LoginHostAddresses[static_cast<std::size_t>(version)];
    const auto entries = readEntries(version);
    return entries && std::all_of(entries->begin(), entries->end(), [&](const QByteArray& entry) {
               return entryHostName(build, entry) &&
                      (!build.hasPortField || entryPort(build, entry));
           });
}

bool ClientAttachment::read(std::uint32_t address, std::span<char> out) {
    if (m_client.ClientProcess->read(address, out) != 0) {
        return true;
    }
    noteFailure();
    return false;
}

bool ClientAttachment::write(std::uint32_t address, std::span<const char> bytes) {
    if (!m_client.ClientProcess || m_client.ClientProcess->write(address, bytes) == 0) {
        noteFailure();
        return false;
    }
    return true;
}

void ClientAttachment::noteFailure() {
    // A refusal (missing privilege, ptrace restriction) repeats on every status read; say once what
    // to do about it rather than filling the log.
    if (m_refusalLogged || !m_client.ClientProcess || !m_client.ClientProcess->accessRefused()) {
        return;
    }
    m_refusalLogged = true;
    m_log.append(m_client.ClientProcess->lastError().toLocal8Bit());
}

} // namespace kinorell
