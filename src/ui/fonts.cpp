#include "ui/fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace kinorell::ui {
namespace {

QFont sansSerif(int pointSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setBold(bold);
    // The wide fallback face needs narrowing to fit; the faces above are narrow already.
    if (QFontInfo(font).family() == QStringLiteral("DejaVu Sans")) {
        font.setStretch(QFont::SemiCondensed);
    }
    return font;
}

} // namespace

QFont labelFont() {
    return sansSerif(8, true);
}
QFont smallBoldFont() {
    return sansSerif(6, true);
}
QFont buttonFont() {
    return sansSerif(8, true);
}
QFont dialogFont() {
    return sansSerif(8, false);
}
QFont captionFont() {
    return sansSerif(12, true);
}

QString frameStyleSheet(int captionHeight) {
    return QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                          "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                          " padding: 0 2px; }")
        .arg(captionHeight / 2);
}

} // namespace kinorell::ui
