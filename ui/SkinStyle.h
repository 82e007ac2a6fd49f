#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, with two things drawn the way its layouts, made in dialog
// units, expect them.
//
// - Group boxes: a plain etched outline, not filled, whose top line runs through the middle of the
//   title (the title is drawn on the window's colour over it); Fusion draws the outline under the
//   title, where the first control in the group then touches it, and fills it grey.
// - The keyboard focus shows from the start, not only after a key has moved it, as a dotted frame in
//   the colour of the text: inside push buttons (apart from the outline Fusion gives the default
//   button too) and tool buttons, around the text of check boxes and radio buttons, around a list's
//   current row. Fields and drop-down lists show it with Fusion's highlighted outline.
// - The list views' frame is two pixels wide, of which the outer is drawn: at a display scale such as
//   150 % the view's contents, rounded to whole device pixels, would otherwise cover a one-pixel
//   frame's top or right line. While the view has the focus, both are drawn in the highlight colour,
//   so that the focus shows also on an empty list.
// - Frames and focus frames are drawn in whole device pixels (DevicePixels), so that no line is lost
//   at a fractional display scale.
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
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
