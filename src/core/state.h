#pragma once

#include "core/client_builds.h"
#include "movie/movie.h"
#include "platform/client_process.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

namespace kinorell {

/// The host name written over the client's login host entries: it resolves to this machine.
inline constexpr char kLoopbackHostName[] = "localhost";
inline constexpr std::size_t kLoopbackHostNameLength = sizeof(kLoopbackHostName) - 1;

/// The game's login port: the client-side socket listens here and login servers answer here.
inline constexpr std::uint16_t kGamePort = 7171;
/// The test server (the last built-in login server) answers on this port instead.
inline constexpr std::uint16_t kTestServerPort = 7172;

/// The real login servers, in the order the Options window lists them. The first is also the
/// name written back into the client at shut-down; the last is the test server.
inline constexpr std::array<const char*, 5> kBuiltInLoginServers = {
    "server.tibia.com", "server2.tibia.com", "tibia1.cipsoft.com", "tibia2.cipsoft.com",
    "test.cipsoft.com"};
inline constexpr int kTestServerIndex = 4;
/// The choice after the five: a login server of the user's own (State::OtherLoginServerHost).
inline constexpr int kOtherServerIndex = 5;

/// The names blanked in recordings: element 0 is an empty placeholder, names are 1 to size() - 1.
using ScrambleNameList = std::vector<QByteArray>;

/// The one record of the program's state, owned by the application and passed by reference to
/// whatever needs it. A default-constructed record holds the values the program starts with.
/// Nothing in it outlives the process.
struct State {
    // Attachment to the game client.
    std::uint32_t ClientProcessId = 0;
    std::unique_ptr<platform::ClientProcess> ClientProcess;
    std::int16_t ClientVersion = 4;
    /// True once an activation of this run has identified the client's build; the write-back at
    /// shut-down touches only such a client.
    bool ClientVersionIdentified = false;
    /// Where each known build keeps its login host entries, by build (State::ClientVersion).
    ClientBuildTable LoginHostAddresses = kClientBuilds;
    /// What Activate found in the entries of the identified client when entry 1 named a login
    /// server of the user's own (one entry's host field and port each); empty otherwise. The
    /// write-back puts exactly this back.
    std::vector<QByteArray> LoginHostEntriesFound;

    // Settings, chosen in the Options window.
    std::array<QByteArray, 5> LoginServers = {kBuiltInLoginServers[0], kBuiltInLoginServers[1],
                                              kBuiltInLoginServers[2], kBuiltInLoginServers[3],
                                              kBuiltInLoginServers[4]};
    /// 0 to 4: one of LoginServers; kOtherServerIndex: the other server below.
    std::int16_t SelectedLoginServer = 0;
    /// The login server of the user's own: a host name or address, and its port.
    QByteArray OtherLoginServerHost;
    std::uint16_t OtherLoginServerPort = kGamePort;
    bool DebugMode = false;
    bool BlockVipOption = false;
    ScrambleNameList ScrambleNames = ScrambleNameList(1);

    // Modes.
    bool PlaybackMode = false;
    bool Recording = false;
    bool Capturing = false;

    // The movie and the playback clock.
    Movie MoviePackets;
    std::uint32_t StartTick = 0;
    std::int32_t PlaybackIndex = 0;
    std::int16_t PlaybackSpeed = 1;
    QByteArray LoginReply;
};

} // namespace kinorell
