#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <QString>

namespace kinorell::platform {

/// An opened game client process whose memory Kinorell reads and writes.
class ClientProcess {
public:
    virtual ~ClientProcess() = default;

    /// Copies `out.size()` bytes from the client's memory at `address` into `out`.
    /// Returns the count transferred: all of them, or 0 on failure.
    virtual std::size_t read(std::uint32_t address, std::span<char> out) = 0;

    /// Copies `bytes` into the client's memory at `address`.
    /// Returns the count transferred: all of them, or 0 on failure.
    virtual std::size_t write(std::uint32_t address, std::span<const char> bytes) = 0;

    /// The operating system's account of the last failed transfer, for the log; empty if none.
    [[nodiscard]] virtual QString lastError() const = 0;

    /// True when the last failed transfer was refused for want of rights (for example a ptrace
    /// restriction): something the user can change, so lastError() then says what to do.
    [[nodiscard]] virtual bool accessRefused() const { return false; }
};

/// Finds the running game client and opens it.
class ClientLocator {
public:
    virtual ~ClientLocator() = default;

    /// The id of the running client's process, if a client is running.
    virtual std::optional<std::uint32_t> findClient() = 0;

    /// Opens the process for memory access; null when the system refuses.
    virtual std::unique_ptr<ClientProcess> open(std::uint32_t processId) = 0;
};

/// The client locator of this platform: the program's real one.
std::unique_ptr<ClientLocator> createSystemClientLocator();

} // namespace kinorell::platform
