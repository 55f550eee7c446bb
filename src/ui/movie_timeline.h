#pragma once

#include "movie/movie_facts.h"
#include "movie/movie_scan.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QWidget>

namespace kinorell {

/// The timeline of one movie: the bytes of server data per interval as bars over the movie's time,
/// its markers as lines with their labels, and, while the movie plays, the moment it stands at. A
/// click on it, while it is seekable, asks to go to the time under the mouse.
class MovieTimeline : public QWidget {
    Q_OBJECT

public:
    explicit MovieTimeline(QWidget* parent = nullptr);

    /// Shows `timeline` and `markers`.
    void setMovie(ServerDataTimeline timeline, std::vector<MovieMarker> markers);
    /// Shows no movie, only `message` ("Reading the movie...", why it cannot be read).
    void showMessage(const QString& message);
    /// The moment the movie stands at while it plays; nullopt while it does not.
    void setPosition(std::optional<std::int32_t> time);
    /// Whether a click goes somewhere: only while the shown movie plays.
    void setSeekable(bool seekable);

    [[nodiscard]] std::int32_t length() const { return m_data.length; }
    [[nodiscard]] const std::vector<qint64>& bytes() const { return m_data.bytes; }
    [[nodiscard]] const std::vector<MovieMarker>& markers() const { return m_markers; }
    [[nodiscard]] std::optional<std::int32_t> position() const { return m_position; }
    [[nodiscard]] const QString& message() const { return m_message; }
    /// The time under the point `x` of the widget, and the point of a time.
    [[nodiscard]] std::int32_t timeAt(int x) const;
    [[nodiscard]] int xOf(std::int32_t time) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void timeClicked(std::int32_t milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QRect plotArea() const;

    ServerDataTimeline m_data;
    std::vector<MovieMarker> m_markers;
    std::optional<std::int32_t> m_position;
    QString m_message;
    bool m_seekable = false;
};

} // namespace kinorell
