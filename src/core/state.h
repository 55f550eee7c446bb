#pragma once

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

/// The names blanked in recordings: element 0 is an empty placeholder, names are 1 to size() - 1.
using ScrambleNameList = std::vector<QByteArray>;

/// Addresses of the client's four login host entries, by client build (rows 1 to 4) and entry
/// (columns 1 to 4). Row 0 and column 0 are unused so that the indices read as the builds do.
using LoginHostAddressTable = std::array<std::array<std::uint32_t, 5>, 5>;

inline constexpr LoginHostAddressTable kLoginHostAddresses = {{
    {0, 0, 0, 0, 0},
    {0, 0x5151D8, 0x515248, 0x515168, 0x5150F8},
    {0, 0x519CF8, 0x519D68, 0x519DD8, 0x519E48},
    {0, 0x51B7C0, 0x51B830, 0x51B8A0, 0x51B910},
    {0, 0x51DE08, 0x51DE78, 0x51DEE8, 0x51DF58},
}};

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
    LoginHostAddressTable LoginHostAddresses = kLoginHostAddresses;

    // Settings, chosen in the Options window.
    std::array<QByteArray, 5> LoginServers = {kBuiltInLoginServers[0], kBuiltInLoginServers[1],
                                              kBuiltInLoginServers[2], kBuiltInLoginServers[3],
                                              kBuiltInLoginServers[4]};
    std::int16_t SelectedLoginServer = 0;
    bool DebugMode = false;
    bool BlockVipOption = false;
    ScrambleNameList ScrambleNames = ScrambleNameList(1);

    // Modes.
    bool PlaybackMode = false;
    bool Recording = false;
    bool Capturing = false;

    // The movie and the playback clock.
    Movie MoviePackets;
    std::uint8_t bytMovieVersion = kMovieFormatVersion;
    std::uint32_t StartTick = 0;
    std::int32_t NextPacketWait = 0;
    std::int32_t PlaybackIndex = 0;
    std::int16_t PlaybackSpeed = 1;
    QByteArray LoginReply;
};

} // namespace kinorell
