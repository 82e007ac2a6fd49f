#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, with two things drawn the way its layouts, made in dialog
// units, expect them.
//
// - Group boxes: a plain etched outline, not filled, whose top line runs through the middle of the
//   title (the title is drawn on the window's colour over it); Fusion draws the outline under the
//   title, where the first control in the group then touches it, and fills it grey.
// - The keyboard focus shows from the start, not only after a key has moved it, and on push buttons
//   as a dotted frame inside, apart from the outline Fusion gives the default button too.
// - The list views' frame is two pixels wide, of which the outer is drawn: at a display scale such as
//   150 % the view's contents, rounded to whole device pixels, would otherwise cover a one-pixel
//   frame's top or right line.
class SkinStyle final : public QProxyStyle {
    Q_OBJECT
  public:
    SkinStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};
