#include "ui/fonts.h"

#include <QStringList>

namespace kinorell::ui {
namespace {

QFont sansSerif(int pointSize, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    font.setBold(bold);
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

} // namespace kinorell::ui
