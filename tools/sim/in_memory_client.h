#pragma once

#include "platform/client_process.h"

#include <cstdint>
#include <map>
#include <memory>

#include <QByteArray>

namespace kinorell::sim {

/// A game client that exists only in this process's memory, for the demo: its four login host
/// entries of one build sit at that build's fixed addresses, holding the built-in host names, so
/// that Activate identifies it and redirects it like a real one.
class InMemoryClientLocator final : public platform::ClientLocator {
public:
    explicit InMemoryClientLocator(int build = 4);

    std::optional<std::uint32_t> findClient() override;
    std::unique_ptr<platform::ClientProcess> open(std::uint32_t processId) override;

    /// The text in login host entry `entry` (1 to 4), up to its first zero byte.
    [[nodiscard]] QByteArray loginHost(int entry) const;

private:
    int m_build;
    std::shared_ptr<std::map<std::uint32_t, char>> m_memory;
};

} // namespace kinorell::sim
