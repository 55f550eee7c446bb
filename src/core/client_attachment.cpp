#include "core/client_attachment.h"

#include "core/log.h"
#include "platform/client_process.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kinorell {

namespace {

/// Bytes written into each login host entry. 19 covers the longest built-in name (18 characters)
/// and its terminator, so nothing of a longer name is left behind a shorter one.
constexpr std::size_t kEntrySize = 19;

/// Bytes of entry 1 that GetVersionNumber compares.
constexpr std::size_t kIdentifyReadSize = 16;

bool startsWith(std::span<const char> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

/// `name` followed by zero bytes up to the entry size.
std::array<char, kEntrySize> entryBytes(std::string_view name) {
    std::array<char, kEntrySize> bytes{};
    std::copy_n(name.begin(), std::min(name.size(), kEntrySize - 1), bytes.begin());
    return bytes;
}

bool isKnownBuild(std::int16_t build) {
    return build >= 1 && build <= 4;
}

} // namespace

ClientAttachment::ClientAttachment(State& state, platform::ClientLocator& locator, const Log& log)
    : m_state(state)
    , m_locator(locator)
    , m_log(log) {}

void ClientAttachment::AttachClient() {
    const auto processId = m_locator.findClient();
    // The identification belongs to the process it was made on: a client started since then may
    // be another build, and the write-back must never guess.
    if (!processId || *processId != m_state.ClientProcessId) {
        m_state.ClientVersionIdentified = false;
    }
    // Release the earlier handle first, so that no handle to a process that is not the client
    // survives a failed attachment.
    m_state.ClientProcess.reset();
    m_state.ClientProcessId = processId.value_or(0);
    if (processId) {
        m_state.ClientProcess = m_locator.open(*processId);
    }
}

std::int16_t ClientAttachment::GetVersionNumber() {
    if (!m_state.ClientProcess) {
        return 0;
    }
    for (std::int16_t row = 1; row <= 4; ++row) {
        std::array<char, kIdentifyReadSize> entry1{};
        if (!read(m_state.LoginHostAddresses[row][1], entry1)) {
            continue;
        }
        if (startsWith(entry1, kLoopbackHostName) || startsWith(entry1, "server") ||
            startsWith(entry1, "tibia")) {
            return row;
        }
    }
    return 0;
}

ClientAttachment::Activation ClientAttachment::activate() {
    Activation result;
    AttachClient();
    const auto replacement = entryBytes(kLoopbackHostName);

    const std::int16_t build = GetVersionNumber();
    if (build == 0) {
        // The program ends; the write-back must not touch this client on the way out.
        m_state.ClientVersionIdentified = false;
        result.wrongClient = true;
        return result;
    }
    m_state.ClientVersion = build;
    m_state.ClientVersionIdentified = true;

    for (int entry = 1; entry <= 4; ++entry) {
        if (!write(m_state.LoginHostAddresses[build][entry], replacement)) {
            ++result.failedWrites;
        }
    }
    m_log.append({"Kinorell Activated.", "Listening for connections from client..."});
    return result;
}

bool ClientAttachment::redirectionActive() {
    std::array<char, kLoopbackHostNameLength> entry1{};
    const std::int16_t build = m_state.ClientVersion;
    if (!m_state.ClientProcess || !isKnownBuild(build) ||
        !read(m_state.LoginHostAddresses[build][1], entry1)) {
        // A client started or restarted since the last attachment is found here; this read has
        // nothing to show, the next one reads through the new handle.
        AttachClient();
        return false;
    }
    return startsWith(entry1, kLoopbackHostName);
}

void ClientAttachment::writeBack() {
    const std::int16_t build = m_state.ClientVersion;
    if (!m_state.ClientVersionIdentified || !m_state.ClientProcess || !isKnownBuild(build)) {
        return;
    }
    // The first real login server's name, padded with zero bytes as Activate pads the loopback
    // name, so the entry ends cleanly whatever it held before. A name that would not fit an entry
    // with its terminator is never written: the built-in one is used instead.
    const QByteArray& configured = m_state.LoginServers[0];
    const std::string_view name =
        (!configured.isEmpty() && static_cast<std::size_t>(configured.size()) < kEntrySize)
            ? std::string_view(configured.constData(), static_cast<std::size_t>(configured.size()))
            : std::string_view(kBuiltInLoginServers[0]);
    const auto bytes = entryBytes(name);
    for (int entry = 1; entry <= 4; ++entry) {
        write(m_state.LoginHostAddresses[build][entry], bytes); // failures are ignored
    }
}

bool ClientAttachment::read(std::uint32_t address, std::span<char> out) {
    if (m_state.ClientProcess->read(address, out) != 0) {
        return true;
    }
    noteFailure();
    return false;
}

bool ClientAttachment::write(std::uint32_t address, std::span<const char> bytes) {
    if (!m_state.ClientProcess || m_state.ClientProcess->write(address, bytes) == 0) {
        noteFailure();
        return false;
    }
    return true;
}

void ClientAttachment::noteFailure() {
    // A refusal (missing privilege, ptrace restriction) repeats on every status read; say once what
    // to do about it rather than filling the log.
    if (m_refusalLogged || !m_state.ClientProcess || !m_state.ClientProcess->accessRefused()) {
        return;
    }
    m_refusalLogged = true;
    m_log.append(m_state.ClientProcess->lastError().toLocal8Bit());
}

} // namespace kinorell
