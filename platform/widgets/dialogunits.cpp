/*
 * Converts dialog-template measurements into pixels for a given font. DialogFont picks the font
 * the template asks for, BaseUnits measures that font's average letter width and line height, and
 * DialogUnitsToPixels scales a template rectangle by those two numbers, so the three are used in
 * that order.
 */
#include "platform/widgets/dialogunits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>

#include "platform/base/muldiv.h"

namespace win {

QSize BaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The advance over 52 letters divided by 26 is twice the average width, and (x + 1) / 2 rounds
    // that half up: an advance of 390 pixels gives 390 / 26 = 15, then (15 + 1) / 2 = 8.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height: with base units 8x16, x = 10 becomes MulDiv(10, 8, 4) = 20 pixels.
QRect DialogUnitsToPixels(QRect dialogUnits, QSize baseUnits) {
    return QRect(MulDiv(dialogUnits.x(), baseUnits.width(), 4),
                 MulDiv(dialogUnits.y(), baseUnits.height(), 8),
                 MulDiv(dialogUnits.width(), baseUnits.width(), 4),
                 MulDiv(dialogUnits.height(), baseUnits.height(), 8));
}

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font = QApplication::font();
    if (!dialog.hasFont) {
        return font;
    }
    // The shell dialog names keep the application font's family and take only size, weight and
    // italic from the template; a weight of 0 leaves the application's weight.
    const bool shellFont =
        dialog.fontName.compare(QLatin1String("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
        dialog.fontName.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0;
    if (!shellFont) {
        font.setFamilies({dialog.fontName});
    }
    font.setPointSize(dialog.pointSize);
    if (dialog.weight > 0) {
        font.setWeight(static_cast<QFont::Weight>(dialog.weight));
    }
    font.setItalic(dialog.italic);
    return font;
}

}  // namespace win
