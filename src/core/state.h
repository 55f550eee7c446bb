#pragma once

#include "core/client_builds.h"
#include "core/modes.h"
#include "core/settings.h"
#include "platform/client_process.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

namespace kinorell {

/// The host name written over the client's login host entries: it resolves to this machine.
inline constexpr char kLoopbackHostName[] = "localhost";
inline constexpr std::size_t kLoopbackHostNameLength = sizeof(kLoopbackHostName) - 1;

/// What is known of the game client Kinorell attached to. ClientAttachment writes it; the relay and
/// the player read the client's build from it.
struct AttachedClient {
    std::uint32_t ClientProcessId = 0;
    std::unique_ptr<platform::ClientProcess> ClientProcess;
    std::int16_t ClientVersion = 4;
    /// True once an activation of this run has identified the client's build; the write-back at
    /// shut-down touches only such a client.
    bool ClientVersionIdentified = false;
    /// Where each known build keeps its login host entries, by build (ClientVersion).
    ClientBuildTable LoginHostAddresses = kClientBuilds;
    /// What Activate found in the entries of the identified client (one entry's host field and
    /// port each): always for the builds that carry ports, for the others when entry 1 named a
    /// login server of the user's own; empty otherwise. The write-back puts exactly this back.
    std::vector<QByteArray> LoginHostEntriesFound;
};

/// The program's state, owned by the application. Each part goes only to the objects that need
/// it: the settings (written through the engine's settings calls), the attached client (written by
/// ClientAttachment) and the modes (changed only through their transitions). The movie in memory
/// is the engine's, beside it. A default-constructed record holds the values the program starts
/// with; nothing in it outlives the process.
struct State {
    Settings settings;
    AttachedClient attachment;
    Modes modes;
};

} // namespace kinorell
