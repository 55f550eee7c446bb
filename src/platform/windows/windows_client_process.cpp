// The Qt-facing side of the Windows client layer: thin wrappers over win32_client.h.
#include "platform/client_process.h"
#include "platform/windows/win32_client.h"

#include <QString>

namespace kinorell::platform {

namespace {

class WindowsClientProcess : public ClientProcess {
public:
    WindowsClientProcess(std::unique_ptr<win32::ProcessMemory> memory, std::uint32_t processId)
        : m_memory(std::move(memory))
        , m_processId(processId) {}

    std::size_t read(std::uint32_t address, std::span<char> out) override {
        return noted(m_memory->read(address, out.data(), out.size()), address);
    }

    std::size_t write(std::uint32_t address, std::span<const char> bytes) override {
        return noted(m_memory->write(address, bytes.data(), bytes.size()), address);
    }

    [[nodiscard]] QString lastError() const override { return m_lastError; }
    [[nodiscard]] bool accessRefused() const override { return m_refused; }

private:
    std::size_t noted(std::size_t count, std::uint32_t address) {
        const DWORD error = m_memory->lastError();
        m_refused = count == 0 && error == ERROR_ACCESS_DENIED;
        if (count != 0) {
            m_lastError.clear();
        } else if (m_refused) {
            m_lastError = QStringLiteral("The system refused access to the memory of the game "
                                         "client (process %1). Run Kinorell as the same user as "
                                         "the client, or as an administrator.")
                              .arg(m_processId);
        } else {
            m_lastError = QStringLiteral("Cannot reach address 0x%1 in the game client (process "
                                         "%2): %3")
                              .arg(address, 0, 16)
                              .arg(m_processId)
                              .arg(QString::fromLocal8Bit(win32::errorText(error)));
        }
        return count;
    }

    std::unique_ptr<win32::ProcessMemory> m_memory;
    std::uint32_t m_processId;
    QString m_lastError;
    bool m_refused = false;
};

class WindowsClientLocator : public ClientLocator {
public:
    std::optional<std::uint32_t> findClient() override {
        const DWORD processId = win32::findClientProcessId();
        if (processId == 0) {
            return std::nullopt;
        }
        return processId;
    }

    std::unique_ptr<ClientProcess> open(std::uint32_t processId) override {
        auto memory = win32::ProcessMemory::open(processId);
        if (!memory) {
            return nullptr;
        }
        return std::make_unique<WindowsClientProcess>(std::move(memory), processId);
    }
};

} // namespace

std::unique_ptr<ClientLocator> createSystemClientLocator() {
    return std::make_unique<WindowsClientLocator>();
}

} // namespace kinorell::platform
