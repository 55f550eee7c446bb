#pragma once

#include <QByteArray>

namespace kinorell {

/// The player's part in the handling of client blocks, as the client side sees it. Kept as an
/// interface so that the relay does not depend on the player that sits above it; the player
/// implements it.
class PlaybackBranch {
public:
    virtual ~PlaybackBranch() = default;
    /// A movie is being fed to the client: whatever the client sends is dropped.
    [[nodiscard]] virtual bool isPlayingMovie() const = 0;
    /// Answers a login request in playback mode with the list of movies.
    virtual void answerLogin() = 0;
    /// A game-world login in playback mode: loads and starts the movie it names.
    virtual void startMovie(const QByteArray& gameWorldLogin) = 0;
    /// What the player said in the client while a movie plays (the text of a normal say).
    virtual void clientSays(const QByteArray& text) = 0;
    /// The client closed its connection: a movie that plays or loads for it ends. Told once the
    /// relay has let the link go and listens again.
    virtual void clientLeft() = 0;
};

} // namespace kinorell
