#include "DialogUnits.h"

#include <QWidget>

namespace DialogUnits {

namespace {

// units * numerator / denominator rounded to the nearest integer, halves away from zero.
int scaled(int units, int numerator, int denominator) {
    const long long product = static_cast<long long>(units) * numerator;
    const long long half = denominator / 2;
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

} // namespace DialogUnits
