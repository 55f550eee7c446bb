#pragma once

// The game client on Linux: players run the Windows client under Wine (its process is named
// "Tibia.exe"); a native build or the fake client of the tests calls itself "tibiaclient".

#include "platform/client_process.h"

#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArrayView>
#include <QString>

namespace kinorell::platform {

/// Whether a process name (the contents of /proc/PID/comm) is the game client's, without regard
/// to case.
[[nodiscard]] bool isClientProcessName(QByteArrayView comm);

/// The most recently started client process listed under `procRoot` (normally "/proc"): the
/// greatest start time in /proc/PID/stat, the greater id among equals. Zombies are passed over.
[[nodiscard]] std::optional<std::uint32_t> findNewestClientProcess(const QString& procRoot);

/// Finds the client in /proc and opens it for process_vm_readv / process_vm_writev.
class LinuxClientLocator : public ClientLocator {
public:
    explicit LinuxClientLocator(QString procRoot = QStringLiteral("/proc"));

    std::optional<std::uint32_t> findClient() override;
    std::unique_ptr<ClientProcess> open(std::uint32_t processId) override;

private:
    QString m_procRoot;
};

} // namespace kinorell::platform
