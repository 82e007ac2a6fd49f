#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLatin1String>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <type_traits>

// Every window of the program is laid out in dialog units, and its controls are made here. A
// horizontal unit is a quarter of the base character width and a vertical unit an eighth of the base
// character height of the windows' 11-pixel font (Application::applyLook): 6 by 13 pixels. The
// conversion rounds to the nearest pixel, halves away from zero, so the main window's 515 by 326 units
// come to the 773 by 530 pixels its skin is drawn for. Pixels here are device-independent: at a
// display scale of 200 % the same layout is drawn twice as large.
namespace DialogUnits {

inline constexpr int kBaseUnitX = 6;  // pixels per 4 horizontal units
inline constexpr int kBaseUnitY = 13; // pixels per 8 vertical units

// Horizontal and vertical dialog units in pixels.
int toPixelsX(int units);
int toPixelsY(int units);

// The rectangle at (x, y) of size width by height, in dialog units, in pixels.
QRect toPixels(int x, int y, int width, int height);

// Moves and sizes `widget` to the rectangle given in dialog units.
void place(QWidget* widget, int x, int y, int width, int height);

// Fixes the size of `window`'s client area to `width` by `height` dialog units.
void fixSize(QWidget* window, int width, int height);

// Sets up `dialog` as the program's dialogs look: named `objectName`, titled `title`, a title bar
// with only a close button, white, its client area fixed to `width` by `height` dialog units.
void setUpDialog(QDialog* dialog, const char* objectName, const QString& title, int width, int height);

// A new control of `parent`, named `objectName` (tests and accessibility tools find it by that name),
// placed at the rectangle given in dialog units.
template <class Widget>
Widget* create(QWidget* parent, const char* objectName, int x, int y, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    place(widget, x, y, width, height);
    return widget;
}

// create() for a control that shows `text`: a label, a check box or radio button, a group box (its
// title), or a push button, which Enter does not press (the dialogs have their own default button).
template <class Widget>
Widget* create(QWidget* parent, const char* objectName, const QString& text, int x, int y, int width,
               int height) {
    auto* widget = create<Widget>(parent, objectName, x, y, width, height);
    if constexpr (std::is_base_of_v<QGroupBox, Widget>)
        widget->setTitle(text);
    else
        widget->setText(text);
    if constexpr (std::is_base_of_v<QPushButton, Widget>) widget->setAutoDefault(false);
    return widget;
}

} // namespace DialogUnits
