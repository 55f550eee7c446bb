#pragma once

#include "core/state.h"
#include "proxy/server_side.h"

#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>

namespace kinorell {

class Prompter;

/// The Record / Stop Recording control: arms capture, stores the game server's blocks while the
/// relay captures, and saves the movie under the name of the file-name box when the user stops.
class Recorder : public QObject, public ServerBlockRecorder {
    Q_OBJECT

public:
    /// `movieFileName` is the file-name box; the recorder completes the name it saves under
    /// (".rec") and puts the name asked for into it. `tickCount` is the millisecond tick count.
    Recorder(State& state, Prompter& prompter, QString movieFolder, QString& movieFileName,
             std::function<std::uint32_t()> tickCount, QObject* parent = nullptr);

    /// "Record" / "Stop Recording".
    void toggleRecording();

    /// A "Save as" question is open.
    [[nodiscard]] bool isAskingForName() const { return m_openQuestions > 0; }

    void cutVipList(QByteArray& block) override;
    void capture(QByteArray& block) override;

Q_SIGNALS:
    void recordingChanged(bool recording);
    /// Starting a recording switched play mode off.
    void playbackModeSwitchedOff();
    /// The recorder changed the file-name box (the name asked for, or ".rec" appended).
    void movieFileNameChanged(const QString& name);
    void movieSaved(const QString& path);

private:
    void start();
    void stop();
    void save(Movie movie);
    /// A movie that could not be saved stays in memory until the next recording (or load)
    /// replaces it.
    void keepUnsaved(Movie movie);
    void setMovieFileName(const QString& name);

    State& m_state;
    Prompter& m_prompter;
    QString m_movieFolder;
    QString& m_movieFileName;
    std::function<std::uint32_t()> m_tickCount;
    int m_openQuestions = 0;
};

/// Whether `name` may be used as a movie's file name: a plain name in the movie folder, with no
/// separator, no "..", no NUL character and not empty.
[[nodiscard]] bool isPlainMovieName(const QString& name);

/// The name a movie is saved under: `name` with ".rec" appended unless it already ends in ".rec",
/// in any case.
[[nodiscard]] QString completedMovieName(const QString& name);

} // namespace kinorell
