#pragma once

#include "ui/library_actions.h"

#include <atomic>
#include <memory>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace kinorell {

class MovieLibraryModel;
class MovieTimeline;

/// The library window "Movies": every movie of the movie folder in a table that sorts by any
/// column and filters on any text, the selected movie's timeline, and what can be done with a
/// movie. Reading a movie (its timeline, Verify) runs off the event loop; the table is the model's,
/// which outlives the window.
class frmMovies : public QWidget {
    Q_OBJECT

public:
    frmMovies(MovieLibraryModel& model, LibraryActions actions, QWidget* parent = nullptr);
    ~frmMovies() override;
    frmMovies(const frmMovies&) = delete;
    frmMovies& operator=(const frmMovies&) = delete;

    /// The file name of the selected movie; empty when none is.
    [[nodiscard]] QString selectedMovie() const;
    /// Selects the movie with this file name, when the table shows it.
    void selectMovie(const QString& fileName);

    /// A recording started or ended: Mark is enabled only while one runs.
    void setRecording(bool recording);
    /// The movie with this file name started to play; empty: none plays any more.
    void setPlayingMovie(const QString& fileName);
    /// Reads where the movie that plays stands, for the timeline (a timer does so while one plays).
    void pollPosition();

    QLineEdit* filterBox = nullptr;
    QTableView* table = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    QPushButton* playButton = nullptr;
    QPushButton* renameButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* verifyButton = nullptr;
    QPushButton* markButton = nullptr;
    MovieTimeline* timeline = nullptr;
    QLabel* statusLabel = nullptr;
    QTimer* positionTimer = nullptr;

Q_SIGNALS:
    /// Verify is done; its summary is in statusLabel.
    void verified();

private:
    void buildControls();
    void syncButtons();
    void showTimeline();
    void play();
    void rename();
    void remove();
    void removeForGood(const QString& fileName);
    void showInFolder();
    void verify();
    void mark();
    void seek(std::int32_t milliseconds);
    void setStatus(const QString& text);
    [[nodiscard]] int selectedRow() const;

    MovieLibraryModel& m_model;
    LibraryActions m_actions;
    QString m_playing;
    bool m_recording = false;
    /// Stops the timeline being read for a movie no longer selected.
    std::shared_ptr<std::atomic<bool>> m_timelineCancel;
    int m_timelineRequest = 0;
};

} // namespace kinorell
