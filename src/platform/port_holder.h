#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kinorell::platform {

/// The program that listens on TCP port `port`, for a message to the user: its name and process
/// id ("gameserver, process 4242"). Nothing when the system cannot tell (another user's process,
/// or a system that does not say). `systemRoot` is where the system's process information lives
/// (on Linux, /proc); tests pass a copy of their own.
std::optional<QString> tcpPortHolder(std::uint16_t port, const QString& systemRoot = {});

} // namespace kinorell::platform
