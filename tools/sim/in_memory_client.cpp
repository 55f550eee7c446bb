#include "sim/in_memory_client.h"

#include "core/state.h"

#include <algorithm>
#include <utility>

namespace kinorell::sim {
namespace {

using Memory = std::map<std::uint32_t, char>;

/// The bytes between two login host entries.
constexpr std::uint32_t kEntrySize = 0x70;

class InMemoryProcess final : public platform::ClientProcess {
public:
    explicit InMemoryProcess(std::shared_ptr<Memory> memory)
        : m_memory(std::move(memory)) {}

    std::size_t read(std::uint32_t address, std::span<char> out) override {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto it = m_memory->find(address + static_cast<std::uint32_t>(i));
            if (it == m_memory->end()) {
                m_error = QStringLiteral("no memory at 0x%1").arg(address, 0, 16);
                return 0;
            }
            out[i] = it->second;
        }
        return out.size();
    }

    std::size_t write(std::uint32_t address, std::span<const char> bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (!m_memory->contains(address + static_cast<std::uint32_t>(i))) {
                m_error = QStringLiteral("no memory at 0x%1").arg(address, 0, 16);
                return 0;
            }
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            (*m_memory)[address + static_cast<std::uint32_t>(i)] = bytes[i];
        }
        return bytes.size();
    }

    [[nodiscard]] QString lastError() const override { return m_error; }

private:
    std::shared_ptr<Memory> m_memory;
    QString m_error;
};

} // namespace

InMemoryClientLocator::InMemoryClientLocator(int build)
    : m_build(std::clamp(build, 1, 4))
    , m_memory(std::make_shared<Memory>()) {
    for (int entry = 1; entry <= 4; ++entry) {
        const std::uint32_t address = kClientBuilds[static_cast<std::size_t>(m_build)][entry];
        const QByteArray name(kBuiltInLoginServers[static_cast<std::size_t>(entry - 1)]);
        for (std::uint32_t i = 0; i < kEntrySize; ++i) {
            (*m_memory)[address + i] = i < static_cast<std::uint32_t>(name.size()) ? name[i] : '\0';
        }
    }
}

std::optional<std::uint32_t> InMemoryClientLocator::findClient() {
    return 4242;
}

std::unique_ptr<platform::ClientProcess> InMemoryClientLocator::open(std::uint32_t processId) {
    if (processId != 4242) {
        return nullptr;
    }
    return std::make_unique<InMemoryProcess>(m_memory);
}

QByteArray InMemoryClientLocator::loginHost(int entry) const {
    QByteArray text;
    const std::uint32_t address =
        kClientBuilds[static_cast<std::size_t>(m_build)][std::clamp(entry, 1, 4)];
    for (std::uint32_t i = 0; i < kEntrySize; ++i) {
        const char c = m_memory->at(address + i);
        if (c == '\0') {
            break;
        }
        text.append(c);
    }
    return text;
}

} // namespace kinorell::sim
