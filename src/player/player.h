#pragma once

// The player: the Play control and the playback branch of the relay. It joins the movie loader,
// the commands typed in the game, the playback clock and the link to the client; each of those is
// its own piece (movie_loader.h, playback_command.h, playback_clock.h).

#include "core/state.h"
#include "core/status_text.h"
#include "movie/movie_in_memory.h"
#include "player/movie_loader.h"
#include "player/playback_clock.h"
#include "player/playback_command.h"
#include "proxy/client_connection.h"
#include "proxy/playback_branch.h"

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace kinorell {

class Log;

/// The text the client shows when the movie it picked cannot be played.
inline constexpr char kInvalidMovieText[] =
    "Old version or invalid file.\nAborting loading sequence!";

/// The status text a client gets while a movie takes longer than kSlowLoadMs to load.
inline constexpr char kLoadingMovieText[] = "Loading the movie...";

/// Answers to commands typed in the client are sent only while the client link holds fewer unsent
/// bytes than this; the command itself is carried out either way.
inline constexpr qint64 kAnswerBacklogLimit = qint64{256} * 1024;

class Player final : public QObject, public PlaybackBranch {
    Q_OBJECT

public:
    /// The player switches playback and seeking through `modes`, reads the client's build from
    /// `attachedClient`, plays `movie` and lets the client go through `connection`. `tickCount` is
    /// the millisecond tick count (wrapping at 2^32); tests pass a fake one.
    Player(Modes& modes, const AttachedClient& attachedClient, MovieInMemory& movie,
           ClientConnection& connection, const Log& log, QString movieFolder,
           std::function<std::uint32_t()> tickCount, QObject* parent = nullptr);
    ~Player() override;

    // The playback branch of the relay.

    /// A movie is being fed to the client: the client side drops every block from the client.
    [[nodiscard]] bool isPlayingMovie() const override { return m_playing; }
    /// A client logged in in playback mode: sends it the list of the folder's "*.rec" files
    /// (sorted by name, without regard to case) as characters, then lets it go to come back for
    /// its game.
    void answerLogin() override;
    /// A game-world login in playback mode: loads the movie it names and, when that works,
    /// starts playing it. The client link stays open either way. The file is read on a worker
    /// thread; the client is told to wait if that takes longer than kSlowLoadMs. A load whose
    /// client has gone, or that Stop or a recording overtook, is dropped.
    void startMovie(const QByteArray& gameWorldLogin) override;
    /// What the player said in the client while a movie plays. A text that starts with "!" is a
    /// command (playback_command.h), answered with a status text in the client; other texts are
    /// not for Kinorell and are dropped.
    void clientSays(const QByteArray& text) override;
    /// The client closed its connection: the movie that plays or loads for it ends at once (a
    /// paused movie would never find out by itself). The relay lets the link go.
    void clientLeft() override;

    // The controls.

    /// "Play" / "Stop".
    void togglePlayback();
    /// Record is pressed and a recording is about to start, which ends playback mode: the movie
    /// that plays or loads ends here and its client is let go, to log in again through the relay.
    void recordingStarts();
    /// The speed slider's value, 0 (pause) to 20. It is also the speed playback resumes at after a
    /// seek; while a seek runs it replaces the seek's pace (the seek goes on at this speed).
    void setSpeed(int sliderValue);
    [[nodiscard]] int sliderValue() const { return m_clock.speed(); }
    /// The seek box: a percentage of the movie, a whole number from 0 to 100.
    void setSeekTarget(const QString& percent);
    [[nodiscard]] const QString& seekTarget() const { return m_seekTarget; }
    /// "Go" / "Stop" of the seek controls. Go runs ahead to the target, or, for a target behind
    /// the movie's place, replays the movie from its first packet up to it; either way as fast as
    /// the client reads, then on at the slider's speed. A target at the movie's place changes
    /// nothing.
    void goOrStopSeek();

    // Loading.

    /// A movie is being loaded for the client.
    [[nodiscard]] bool isLoadingMovie() const { return m_loader.isLoading(); }
    /// Replaces the worker thread that reads movies (tests run loads when they choose).
    void setLoadRunner(MovieLoadRunner runner) { m_loader.setRunner(std::move(runner)); }
    /// Replaces the movie's packets with the movie `fileName` of the movie folder, on this thread.
    /// The name must be a plain file name (isPlainFileName), and the file a regular file. A refused
    /// or unreadable movie makes the client show kInvalidMovieText and leaves the movie as it was.
    bool LoadFile(const QByteArray& fileName);

    // The clock.

    /// Sends every packet that is due now and plans the next wake-up. The timer calls it; tests
    /// call it after moving their fake clock.
    void tick();
    /// Whether a wake-up is planned, and when, in ticks of the clock. None while not playing,
    /// paused, or waiting for the client to read during a seek.
    [[nodiscard]] bool hasPlannedTick() const { return m_tickPlanned; }
    [[nodiscard]] std::uint32_t plannedTick() const { return m_plannedTick; }
    /// The timeline, to read.
    [[nodiscard]] const PlaybackClock& clock() const { return m_clock; }
    /// Where the movie in memory stands, for the status panel: the packets and times of the movie
    /// being played or recorded, and the clock's place in it.
    [[nodiscard]] MovieProgress progress() const { return m_clock.progress(); }

Q_SIGNALS:
    /// A command typed in the client set the speed: the slider must show `sliderValue`.
    void speedChanged(int sliderValue);
    /// The movie is over or the client has gone. Playback mode stays on: the movie is emptied and
    /// the client side listens for the next login, which gets the movie list again.
    void playbackEnded();

private:
    void onLoaded(const QByteArray& fileName, MovieLoad load);
    void onSlowLoad();
    void cancelLoad(const char* why);
    void refuseMovie(const QString& reason);
    void beginPlaying();
    /// Ends the movie that plays, if one does: the clock stops and starts over, the movie is
    /// emptied.
    void endMovie();
    /// The end of a movie or the loss of its client when a packet was due: back to waiting for a
    /// login in playback mode.
    void stopPlayback();
    /// Starts (or redirects) a seek to `percent`; a target at the movie's place ends a running
    /// seek and otherwise changes nothing.
    void seekTo(std::uint32_t now, int percent);
    /// Ends the seek at `now` and sends what is then due.
    void endSeek(std::uint32_t now);
    /// Makes the seeking mode say what the clock does.
    void followSeek();
    void runCommand(const PlaybackCommand& command);
    /// A status text in the client, unless the client has left too much unread.
    void answer(const QByteArray& line);
    void setSpeedFromClient(int speed);
    [[nodiscard]] QByteArray infoText() const;
    /// Sends what is due once the timeline runs; before packet 1 the planned first tick does it.
    void sendDuePackets(std::uint32_t now);
    /// Carries out the clock's steps at `now` until one says to wait.
    void play(std::uint32_t now);
    void planTick(std::uint32_t at, std::int64_t waitMs);
    void onClientBytesWritten();

    Modes& m_modes;
    const AttachedClient& m_attachedClient;
    MovieInMemory& m_movie;
    ClientConnection& m_connection;
    ClientLink& m_client;
    const Log& m_log;
    QString m_movieFolder;
    std::function<std::uint32_t()> m_tickCount;
    MovieLoader m_loader;
    PlaybackClock m_clock;
    QTimer* m_timer;

    bool m_playing = false; ///< a movie is being fed
    bool m_sending = false;
    /// The last speed other than 0, for "!play" after a pause.
    int m_speedBeforePause = 1;
    /// The file name of the movie that plays, for "!info".
    QByteArray m_movieName;
    QString m_seekTarget;
    std::uint32_t m_plannedTick = 0;
    bool m_tickPlanned = false;
};

} // namespace kinorell
