#include "player/client_match.h"

#include "core/client_builds.h"

namespace kinorell {
namespace {

/// A trailer's version text is kept to this many bytes: it goes into a message box, which holds
/// at most 256.
constexpr qsizetype kMaxVersionText = 20;

/// The version text people know a build by ("7.60"); empty when there is none.
QByteArray versionText(int build, const QByteArray& given) {
    if (!given.isEmpty()) {
        return given.left(kMaxVersionText);
    }
    return isKnownBuild(build)
               ? QByteArray(kClientBuilds[static_cast<std::size_t>(build)].clientName)
               : QByteArray();
}

} // namespace

std::optional<QByteArray> otherClientText(const std::optional<MovieFacts>& facts,
                                          const AttachedClient& client) {
    if (!facts || facts->clientBuild == 0 || !client.ClientVersionIdentified ||
        facts->clientBuild == client.ClientVersion) {
        return std::nullopt;
    }
    const QByteArray movieVersion = versionText(facts->clientBuild, facts->clientVersion);
    const QByteArray clientVersion = versionText(client.ClientVersion, {});
    const QByteArray recordedWith = movieVersion.isEmpty()
                                        ? "client build " + QByteArray::number(facts->clientBuild)
                                        : "the " + movieVersion + " client";
    const QByteArray thisClient = clientVersion.isEmpty()
                                      ? "build " + QByteArray::number(client.ClientVersion)
                                      : clientVersion;
    return "This movie was recorded with " + recordedWith + "; this client is " + thisClient + '.';
}

} // namespace kinorell
