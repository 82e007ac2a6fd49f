/*
 * Converts dialog units to pixels through one integer rounding helper and applies the result to
 * widgets. Position and size are rounded separately, so a right or bottom edge can lie a pixel
 * away from the rounded sum.
 */
#include "DialogUnits.h"

#include <QPalette>
#include <QWidget>

namespace DialogUnits {

namespace {

// units * numerator / denominator rounded to the nearest integer, halves away from zero.
int scaled(int units, int numerator, int denominator) {
    // The product is taken in long long, so a large unit count cannot overflow int here. With 515
    // horizontal units: 515 * 6 = 3090, plus half of 4 is 3092, and 3092 / 4 gives 773.
    const long long product = static_cast<long long>(units) * numerator;
    const long long half = denominator / 2;
    // Integer division cuts toward zero, so a negative product is rounded as its positive twin and
    // negated: -1 unit gives -6, then -(8 / 4) = -2.
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

} // namespace

int toPixelsX(int units) {
    return scaled(units, kBaseUnitX, 4);
}

int toPixelsY(int units) {
    return scaled(units, kBaseUnitY, 8);
}

QRect toPixels(int x, int y, int width, int height) {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

void place(QWidget* widget, int x, int y, int width, int height) {
    widget->setGeometry(toPixels(x, y, width, height));
}

void fixSize(QWidget* window, int width, int height) {
    window->setFixedSize(toPixelsX(width), toPixelsY(height));
}

void setUpDialog(QDialog* dialog, const char* objectName, const QString& title, int width, int height) {
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    fixSize(dialog, width, height);
    QPalette white = dialog->palette();
    white.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(white);
    dialog->setAutoFillBackground(true);
}

} // namespace DialogUnits
