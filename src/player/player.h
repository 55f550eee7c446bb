#pragma once

// The player: the Play control, loading a movie a client asked for, and the playback clock that
// feeds the movie to the client with speed, pause and seeking.

#include "core/state.h"
#include "movie/movie_in_memory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace kinorell {

class ClientLink;
class Log;

/// The text the client shows when the movie it picked cannot be played.
inline constexpr char kInvalidMovieText[] =
    "Old version or invalid file.\nAborting loading sequence!";

/// The speed divisor while a seek runs ahead (it stands for "as fast as the client reads").
inline constexpr std::int16_t kSeekSpeed = 99;

/// While seeking, the player keeps at most this many bytes waiting in the client link.
inline constexpr qint64 kSeekWriteBufferLimit = qint64{64} * 1024;

/// Answers to commands typed in the client are sent only while the client link holds fewer unsent
/// bytes than this; the command itself is carried out either way.
inline constexpr qint64 kAnswerBacklogLimit = qint64{256} * 1024;

/// The status text a client gets while a movie takes longer than kSlowLoadMs to load.
inline constexpr char kLoadingMovieText[] = "Loading the movie...";
inline constexpr int kSlowLoadMs = 1000;

/// What loading a movie came to: the movie, or why there is none.
struct MovieLoad {
    bool ok = false;
    Movie movie;
    QString reason;
};

/// Runs `job` away from the event loop and hands its result to `done` on the event loop's thread.
using MovieLoadRunner =
    std::function<void(std::function<MovieLoad()> job, std::function<void(MovieLoad)> done)>;

class Player : public QObject {
    Q_OBJECT

public:
    /// The player switches playback and seeking through `modes`, reads the client's build from
    /// `attachedClient` and plays `movie`. `tickCount` is the millisecond tick count (wrapping at
    /// 2^32); tests pass a fake one.
    Player(Modes& modes, const AttachedClient& attachedClient, MovieInMemory& movie,
           ClientLink& client, const Log& log, QString movieFolder,
           std::function<std::uint32_t()> tickCount, QObject* parent = nullptr);
    ~Player() override;

    /// A movie is being fed to the client: the client side drops every block from the client.
    [[nodiscard]] bool isPlayingMovie() const;

    /// A client logged in in playback mode: sends it the list of the folder's "*.rec" files
    /// (sorted by name, without regard to case) as characters, then closes the client link and
    /// listens for the client's game connection.
    void answerLogin();

    /// A game-world login in playback mode: loads the movie it names and, when that works,
    /// starts playing it. The client link stays open either way. The file is read on a worker
    /// thread; the client is told to wait if that takes longer than kSlowLoadMs. A load whose
    /// client has gone, or that Stop or a recording overtook, is dropped.
    void startMovie(const QByteArray& gameWorldLogin);

    /// A movie is being loaded for the client.
    [[nodiscard]] bool isLoadingMovie() const { return m_loading; }

    /// Replaces the worker thread that reads movies (tests run loads when they choose).
    void setLoadRunner(MovieLoadRunner runner);

    /// Replaces the movie's packets with the movie `fileName` of the movie folder, on this thread.
    /// The name must be a plain file name: one with a separator, "..", a NUL byte or nothing at all
    /// is refused before the file system is touched; so is anything but a regular file. A refused
    /// or unreadable movie makes the client show kInvalidMovieText and leaves the movie as it was.
    bool LoadFile(const QByteArray& fileName);

    /// "Play" / "Stop".
    void togglePlayback();

    /// The speed slider's value, 0 (pause) to 20. It is also the speed playback resumes at after a
    /// seek; while a seek runs it replaces the seek speed (the seek goes on at this speed).
    void setSpeed(int sliderValue);
    [[nodiscard]] int sliderValue() const { return m_sliderValue; }

    /// The seek box: a percentage of the movie, a whole number from 0 to 100.
    void setSeekTarget(const QString& percent);
    [[nodiscard]] const QString& seekTarget() const { return m_seekTarget; }
    /// "Go" / "Stop" of the seek controls. Go runs ahead to the target, or, for a target behind
    /// the movie's place, replays the movie from its first packet up to it; either way at the seek
    /// pace, then on at the slider's speed. A target at the movie's place changes nothing.
    void goOrStopSeek();

    /// What the player said in the client while a movie plays. A text that starts with "!" is a
    /// command, answered with a status text in the client: "!speed N" (0 to 20, as the slider),
    /// "!pause", "!play" (back to the speed before the pause), "!goto N" (0 to 100 percent, as the
    /// seek box and Go), "!info"; any other "!" text gets the list of commands. Other texts are
    /// not for Kinorell and are dropped.
    void clientSays(const QByteArray& text);

    /// Sends every packet that is due now and plans the next wake-up. The timer calls it; tests
    /// call it after moving their fake clock.
    void tick();

    /// When the timer will next call tick(), in ticks of the clock; nothing when no wake-up is
    /// planned (not playing, paused, or waiting for the client to read during a seek).
    [[nodiscard]] bool hasPlannedTick() const;
    [[nodiscard]] std::uint32_t plannedTick() const { return m_plannedTick; }

Q_SIGNALS:
    /// A command typed in the client set the speed: the slider must show `sliderValue`.
    void speedChanged(int sliderValue);
    /// The movie is over or the client has gone. Playback mode stays on: the movie is emptied and
    /// the client side listens for the next login, which gets the movie list again.
    void playbackEnded();

private:
    void finishLoad(std::uint64_t generation, MovieLoad load);
    void cancelLoad(const char* why);
    void refuseMovie(const QString& reason);
    void beginPlaying();
    /// Playback mode went off (Stop, or a recording started): a movie that plays ends there, and
    /// the client link is closed and listens again for a login to relay.
    void onPlaybackModeOff();
    /// A seek ended (reached, stopped, or ended with playback): on at the slider's speed.
    void onSeekEnded();
    /// The end of a movie or the loss of its client: back to waiting for a login in playback mode.
    void stopPlayback();
    /// Stops the clock and any seek.
    void haltClock();
    void closeAndListen();
    void endSeek(std::uint32_t now);
    /// Starts (or redirects) a seek to `percent`; a target at the movie's place ends a running
    /// seek and otherwise changes nothing.
    void seekTo(std::uint32_t now, int percent);
    /// How far the movie is, as the status panel shows it: the next packet's share, in percent.
    [[nodiscard]] int positionPercent() const;
    void runCommand(const QByteArray& command, const QByteArray& argument);
    /// A status text in the client, unless the client has left too much unread.
    void answer(const QByteArray& line);
    void setSpeedFromClient(int speed);
    [[nodiscard]] QByteArray infoText() const;
    void sendDuePackets(std::uint32_t now);
    void changeSpeed(std::uint32_t now, int speed);
    [[nodiscard]] std::int64_t moviePosition(std::uint32_t now) const;
    void onClientBytesWritten();
    void onClientDisconnected();

    Modes& m_modes;
    const AttachedClient& m_attachedClient;
    MovieInMemory& m_movie;
    ClientLink& m_client;
    const Log& m_log;
    QString m_movieFolder;
    std::function<std::uint32_t()> m_tickCount;
    QTimer* m_timer;
    QTimer* m_slowLoadTimer;
    MovieLoadRunner m_runLoad;
    bool m_loading = false;
    std::uint64_t m_loadGeneration = 0;
    QByteArray m_loadingName; ///< the movie the load under way is for
    std::shared_ptr<std::atomic<bool>> m_loadCancelled;

    bool m_playing = false; ///< the playback timer is "enabled": a movie is being fed
    bool m_sending = false;
    int m_sliderValue = 1;
    /// The last speed other than 0, for "!play" after a pause.
    int m_speedBeforePause = 1;
    /// The file name of the movie that plays, for "!info".
    QByteArray m_movieName;
    QString m_seekTarget;
    int m_seekPercent = 0;

    // The timeline: at clock tick m_anchorTick the movie stood at m_anchorMovieTime (ms of the
    // movie), and it advances by PlaybackSpeed movie ms per clock ms from there.
    std::uint32_t m_anchorTick = 0;
    std::int64_t m_anchorMovieTime = 0;
    std::uint32_t m_plannedTick = 0;
    bool m_tickPlanned = false;
};

} // namespace kinorell
