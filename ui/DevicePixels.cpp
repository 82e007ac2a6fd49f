#include "DevicePixels.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace DevicePixels {

namespace {

// A 64th of a device pixel: how far a rectangle's edge may lie past a device pixel's edge from
// rounding alone and still count as on it.
constexpr double kSlack = 1.0 / 64;

} // namespace

int lineWidth(const QPainter& painter) {
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    return std::max(1, static_cast<int>(std::floor(scale + kSlack)));
}

QRect inside(const QPainter& painter, const QRectF& rect) {
    const QRectF device = painter.deviceTransform().mapRect(rect);
    const int left = static_cast<int>(std::ceil(device.left() - kSlack));
    const int top = static_cast<int>(std::ceil(device.top() - kSlack));
    const int right = static_cast<int>(std::floor(device.right() + kSlack)); // exclusive
    const int bottom = static_cast<int>(std::floor(device.bottom() + kSlack));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void fill(QPainter& painter, const QRect& deviceRect, const QColor& color) {
    if (deviceRect.isEmpty()) return;
    // Back into the painter's coordinates; a filled rectangle whose edges lie on device pixels' edges
    // covers exactly those pixels.
    bool invertible = false;
    const QTransform toLogical = painter.deviceTransform().inverted(&invertible);
    if (!invertible) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(toLogical.mapRect(QRectF(deviceRect)), color);
    painter.restore();
}

namespace {

QRect ringOf(const QPainter& painter, const QRectF& rect, int ring) {
    const int inset = ring * lineWidth(painter);
    return inside(painter, rect).adjusted(inset, inset, -inset, -inset);
}

} // namespace

void drawOutline(QPainter& painter, const QRectF& rect, const QColor& color, int ring) {
    drawDeviceOutline(painter, ringOf(painter, rect, ring), color);
}

void drawDeviceOutline(QPainter& painter, const QRect& outer, const QColor& color) {
    const int width = lineWidth(painter);
    if (outer.width() < width || outer.height() < width) return;
    fill(painter, QRect(outer.left(), outer.top(), outer.width(), width), color);
    fill(painter, QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), color);
    fill(painter, QRect(outer.left(), outer.top(), width, outer.height()), color);
    fill(painter, QRect(outer.right() - width + 1, outer.top(), width, outer.height()), color);
}

void drawDottedOutline(QPainter& painter, const QRectF& rect, const QColor& color, int ring, int phase) {
    const int width = lineWidth(painter);
    const QRect outer = ringOf(painter, rect, ring);
    if (outer.width() < width || outer.height() < width) return;
    // Around the ring clockwise from the top left corner, a dot every second step.
    const int across = outer.width() - width, down = outer.height() - width;
    const auto dotAt = [&](int x, int y) { fill(painter, QRect(x, y, width, width), color); };
    int step = phase;
    for (int x = 0; x < across; x += width, ++step)
        if (step % 2 == 0) dotAt(outer.left() + x, outer.top());
    for (int y = 0; y < down; y += width, ++step)
        if (step % 2 == 0) dotAt(outer.left() + across, outer.top() + y);
    for (int x = across; x > 0; x -= width, ++step)
        if (step % 2 == 0) dotAt(outer.left() + x, outer.top() + down);
    for (int y = down; y > 0; y -= width, ++step)
        if (step % 2 == 0) dotAt(outer.left(), outer.top() + y);
}

} // namespace DevicePixels
