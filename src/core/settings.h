#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>

namespace kinorell {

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
/// The choice after the five: a login server of the user's own (Settings::OtherLoginServerHost).
inline constexpr int kOtherServerIndex = 5;

/// The names blanked in recordings: element 0 is an empty placeholder, names are 1 to size() - 1.
using ScrambleNameList = std::vector<QByteArray>;

/// The choices of the Options window. All but the list of login servers is kept between runs.
struct Settings {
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

    friend bool operator==(const Settings&, const Settings&) = default;
};

} // namespace kinorell
