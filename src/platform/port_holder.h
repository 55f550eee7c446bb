#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kinorell::platform {

/// The program whose listening socket takes TCP connections for `address` (an IPv4 or IPv6
/// address, "127.0.0.1") and `port`, for a message to the user: its name and process id
/// ("gameserver, process 4242"). A socket bound to the wildcard address of the port counts; one
/// bound to another address of the same port does not. Nothing when the system cannot tell
/// (another user's process, or a system that does not say). `systemRoot` is where the system's
/// process information lives (on Linux, /proc); tests pass a copy of their own.
std::optional<QString> tcpPortHolder(const QString& address, std::uint16_t port,
                                     const QString& systemRoot = {});

} // namespace kinorell::platform
