/*
 * Draws SVG resources into pixmaps, all through renderSvg. skinPixmap gives a picture at its fixed
 * size, lightens it when hover is asked for and keeps the result in a cache. iconResource picks a
 * resource path and wraps it in an SvgIconEngine, which caches nothing itself and draws anew on
 * each request.
 */
#include "SkinArt.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// `resource` drawn into a transparent pixmap of `size` device-independent pixels at `ratio`.
QPixmap renderSvg(const QString& resource, QSize size, qreal ratio) {
    // Physical pixels, rounded to whole ones: 30 by 22 at ratio 1.5 makes 45 by 33.
    QPixmap pixmap(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it must be cleared before the picture is drawn
    // over it.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the ratio set on the pixmap the painter scales by itself, so the target stays in
    // unscaled units; multiplying here too would enlarge the picture twice.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// The hover version: every pixel lightened by a screen blend with a grey; what is transparent stays so.
QPixmap lightened(const QPixmap& source) {
    // The copy detaches once painted on, leaving `source` intact to serve as the mask below.
    QPixmap result = source;
    QPainter painter(&result);
    const QRectF area(QPointF(0, 0), QSizeF(source.deviceIndependentSize()));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // Screen lifts dark channels most: a red of 0 becomes 72, while 255 stays 255. It also puts
    // grey where the picture is transparent.
    painter.fillRect(area, QColor(72, 82, 72));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // Keeps the result only as far as `source` is opaque, which takes that grey away again.
    painter.drawPixmap(area.topLeft(), source);
    return result;
}

// An icon drawn from its SVG at every size and scale it is asked for; disabled icons are greyed by the style.
class SvgIconEngine final : public QIconEngine {
  public:
    explicit SvgIconEngine(QString resource) : resource_(std::move(resource)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = renderSvg(resource_, size, scale);
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(resource_); }

  private:
    QString resource_;
};

} // namespace

QPixmap skinPixmap(const SkinPicture& picture, qreal devicePixelRatio, bool hover) {
    // Entries are never dropped. The key holds resource, ratio and hover but not the size, so one
    // resource must always come with the same width and height.
    static QHash<QString, QPixmap> cache;
    const QString key =
        QStringLiteral("%1|%2|%3").arg(QLatin1String(picture.resource)).arg(devicePixelRatio).arg(hover);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QPixmap pixmap = renderSvg(QString::fromLatin1(picture.resource), QSize(picture.width, picture.height),
                               devicePixelRatio);
    if (hover) pixmap = lightened(pixmap);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon iconResource(Icon icon) {
    const char* resource = ":/icons/lumarch.svg";
    switch (icon) {
    case Icon::Program:
        break;
    case Icon::Add:
        resource = ":/icons/add.svg";
        break;
    case Icon::Remove:
        resource = ":/icons/remove.svg";
        break;
    case Icon::Up:
        resource = ":/icons/up.svg";
        break;
    case Icon::Down:
        resource = ":/icons/down.svg";
        break;
    case Icon::Convert:
        resource = ":/icons/convert.svg";
        break;
    case Icon::Stop:
        resource = ":/icons/stop.svg";
        break;
    case Icon::Failed:
        resource = ":/icons/failed.svg";
        break;
    }
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(QString::fromLatin1(resource)));
}
