#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace kinorell::ui {
namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 64-unit square, as the SVG is.
    p.scale(size / 64.0, size / 64.0);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(2, 40, 60, 18), 2, 2);
    p.setBrush(QColor(0xec, 0xef, 0xf1));
    for (int x = 6; x < 60; x += 10) {
        const qreal width = x == 56 ? 4 : 5;
        p.drawRect(QRectF(x, 42, width, 3));
        p.drawRect(QRectF(x, 53, width, 3));
    }

    p.setPen(QPen(QColor(0x0d, 0x47, 0xa1), 2));
    p.setBrush(QColor(0x15, 0x65, 0xc0));
    p.drawEllipse(QPointF(32, 26), 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe3, 0xf2, 0xfd));
    const QPointF holes[] = {{32, 13}, {44.4, 22}, {39.6, 36.5}, {24.4, 36.5}, {19.6, 22}};
    for (const QPointF& centre : holes) {
        p.drawEllipse(centre, 6, 6);
    }
    p.setBrush(QColor(0x0d, 0x47, 0xa1));
    p.drawEllipse(QPointF(32, 26), 3, 3);
    return pixmap;
}

} // namespace

QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(drawIcon(size));
    }
    return icon;
}

} // namespace kinorell::ui
