#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Lines drawn in whole device pixels, so that they show at every display scale. At a fractional scale
// such as 150 % a widget may begin in the middle of a device pixel; a one-pixel line drawn at its edge
// then falls half outside the device pixels the widget may paint, and vanishes. These draw each line
// on the device pixels that lie wholly inside the given rectangle, one device pixel thick per whole
// step of the scale (1 at 100 and 150 %, 2 at 200 %), so it is crisp as well.
namespace DevicePixels {

// How thick a line is in device pixels with `painter`: the whole part of its scale, at least 1.
int lineWidth(const QPainter& painter);

// The device pixels that lie wholly inside `rect` (the painter's logical coordinates).
QRect inside(const QPainter& painter, const QRectF& rect);

// Fills the device pixels `deviceRect` with `color`.
void fill(QPainter& painter, const QRect& deviceRect, const QColor& color);

// The outline of `rect`: the ring of lines `ring` line widths in from its device pixels' edge.
void drawOutline(QPainter& painter, const QRectF& rect, const QColor& color, int ring = 0);
// The outline of the device pixels `deviceRect`, along its edge.
void drawDeviceOutline(QPainter& painter, const QRect& deviceRect, const QColor& color);

// The same outline dotted: dots and gaps one line width long, starting with a dot at the top left
// corner, or with a gap when `phase` is 1.
void drawDottedOutline(QPainter& painter, const QRectF& rect, const QColor& color, int ring = 0,
                       int phase = 0);

} // namespace DevicePixels
