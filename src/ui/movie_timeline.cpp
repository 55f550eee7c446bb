#include "ui/movie_timeline.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace kinorell {

namespace {

constexpr int kMargin = 6;
/// Room above the bars for the markers' labels and below them for the time scale.
constexpr int kLabelsHeight = 16;
constexpr int kScaleHeight = 14;

QString minutesText(std::int32_t milliseconds) {
    const std::int32_t seconds = std::max(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MovieTimeline::MovieTimeline(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("timeline"));
    showMessage(QStringLiteral("Select a movie to see its timeline."));
}

void MovieTimeline::setMovie(ServerDataTimeline timeline, std::vector<MovieMarker> markers) {
    m_data = std::move(timeline);
    m_markers = std::move(markers);
    m_message.clear();
    update();
}

void MovieTimeline::showMessage(const QString& message) {
    m_data = {};
    m_markers.clear();
    m_position.reset();
    m_message = message;
    update();
}

void MovieTimeline::setPosition(std::optional<std::int32_t> time) {
    if (time != m_position) {
        m_position = time;
        update();
    }
}

void MovieTimeline::setSeekable(bool seekable) {
    m_seekable = seekable;
    setCursor(seekable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(seekable ? QStringLiteral("Click to go to that moment of the movie.") : QString());
}

QSize MovieTimeline::sizeHint() const {
    return {640, 140};
}

QSize MovieTimeline::minimumSizeHint() const {
    return {200, 90};
}

QRect MovieTimeline::plotArea() const {
    return rect().adjusted(kMargin, kMargin + kLabelsHeight, -kMargin, -kMargin - kScaleHeight);
}

std::int32_t MovieTimeline::timeAt(int x) const {
    const QRect area = plotArea();
    if (area.width() <= 1 || m_data.length <= 0) {
        return 0;
    }
    const double fraction = std::clamp(double(x - area.left()) / (area.width() - 1), 0.0, 1.0);
    return static_cast<std::int32_t>(fraction * m_data.length);
}

int MovieTimeline::xOf(std::int32_t time) const {
    const QRect area = plotArea();
    if (m_data.length <= 0) {
        return area.left();
    }
    const double fraction = std::clamp(double(time) / m_data.length, 0.0, 1.0);
    return area.left() + static_cast<int>(fraction * (area.width() - 1));
}

void MovieTimeline::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRect area = plotArea();
    if (!m_message.isEmpty() || m_data.bytes.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, m_message);
        return;
    }

    // Bars: each interval's bytes against the busiest interval.
    const qint64 most =
        std::max<qint64>(1, *std::max_element(m_data.bytes.begin(), m_data.bytes.end()));
    const auto count = static_cast<double>(m_data.bytes.size());
    const QColor bar = palette().color(QPalette::Highlight);
    for (std::size_t i = 0; i < m_data.bytes.size(); ++i) {
        if (m_data.bytes[i] == 0) {
            continue;
        }
        const int left = area.left() + static_cast<int>(double(i) / count * area.width());
        const int right = area.left() + static_cast<int>(double(i + 1) / count * area.width());
        const int height =
            std::max(1, static_cast<int>(double(m_data.bytes[i]) / double(most) * area.height()));
        painter.fillRect(QRect(left, area.bottom() - height + 1, std::max(1, right - left), height),
                         bar);
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(area.bottomLeft(), area.bottomRight());

    // The time scale: the start and the end.
    painter.setPen(palette().color(QPalette::Text));
    const QRect scale(area.left(), area.bottom() + 2, area.width(), kScaleHeight);
    painter.drawText(scale, Qt::AlignLeft | Qt::AlignTop, minutesText(0));
    painter.drawText(scale, Qt::AlignRight | Qt::AlignTop, minutesText(m_data.length));

    // Markers: a line through the plot, the label above it.
    painter.setPen(QPen(QColor(0xd0, 0x60, 0x10), 1));
    for (const MovieMarker& marker : m_markers) {
        const int x = xOf(marker.time);
        painter.drawLine(x, area.top(), x, area.bottom());
        const QString label = QString::fromLatin1(marker.label);
        painter.drawText(QRect(x + 2, kMargin, 160, kLabelsHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         label.isEmpty() ? minutesText(marker.time) : label);
    }

    if (m_position) {
        const int x = xOf(*m_position);
        painter.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2));
        painter.drawLine(x, area.top() - 2, x, area.bottom() + 2);
        painter.drawText(QRect(x - 40, area.bottom() + 2, 80, kScaleHeight), Qt::AlignHCenter,
                         minutesText(*m_position));
    }
}

void MovieTimeline::mousePressEvent(QMouseEvent* event) {
    if (m_seekable && event->button() == Qt::LeftButton && m_message.isEmpty()) {
        Q_EMIT timeClicked(timeAt(event->position().toPoint().x()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kinorell
