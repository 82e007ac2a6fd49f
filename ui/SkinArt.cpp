#include "SkinArt.h"

#include "JobListView.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

struct PictureSource {
    const char* resource;
    QSize size;
};

PictureSource sourceOf(SkinPicture picture) {
    switch (picture) {
    case SkinPicture::Banner:
        return {":/skin/banner.svg", {773, 59}};
    case SkinPicture::PanelTop:
        return {":/skin/panel-top.svg", {170, 288}};
    case SkinPicture::PanelPicture:
        return {":/skin/panel-picture.svg", {170, 220}};
    case SkinPicture::BorderRight:
        return {":/skin/border-right.svg", {9, 467}};
    case SkinPicture::BorderBottom:
        return {":/skin/border-bottom.svg", {603, 15}};
    case SkinPicture::Minimise:
        return {":/skin/minimise.svg", {30, 22}};
    case SkinPicture::Close:
        return {":/skin/close.svg", {30, 22}};
    case SkinPicture::NavFiles:
        return {":/skin/nav-files.svg", {135, 35}};
    case SkinPicture::NavPreferences:
        return {":/skin/nav-preferences.svg", {135, 35}};
    case SkinPicture::NavAbout:
        return {":/skin/nav-about.svg", {135, 35}};
    case SkinPicture::Marker:
        return {":/skin/marker.svg", {15, 18}};
    }
    return {"", {0, 0}};
}

// `resource` drawn into a transparent pixmap of `size` device-independent pixels at `ratio`.
QPixmap renderSvg(const QString& resource, QSize size, qreal ratio) {
    QPixmap pixmap(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// The hover version: every pixel lightened by a screen blend with a grey; what is transparent stays so.
QPixmap lightened(const QPixmap& source) {
    QPixmap result = source;
    QPainter painter(&result);
    const QRectF area(QPointF(0, 0), QSizeF(source.deviceIndependentSize()));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(area, QColor(72, 82, 72));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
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

QSize skinPictureSize(SkinPicture picture) {
    return sourceOf(picture).size;
}

QPixmap skinPixmap(SkinPicture picture, qreal devicePixelRatio, bool hover) {
    static QHash<QString, QPixmap> cache;
    const PictureSource source = sourceOf(picture);
    const QString key = QStringLiteral("%1|%2|%3").arg(source.resource).arg(devicePixelRatio).arg(hover);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QPixmap pixmap = renderSvg(QString::fromLatin1(source.resource), source.size, devicePixelRatio);
    if (hover) pixmap = lightened(pixmap);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon iconResource(int iconId) {
    const char* resource = nullptr;
    switch (iconId) {
    case kProgramIcon:
        resource = ":/icons/lumarch.svg";
        break;
    case kAddIcon:
        resource = ":/icons/add.svg";
        break;
    case PageIcon::Stop:
        resource = ":/icons/stop.svg";
        break;
    case PageIcon::Convert:
        resource = ":/icons/convert.svg";
        break;
    case kRemoveIcon:
        resource = ":/icons/remove.svg";
        break;
    case kDownIcon:
        resource = ":/icons/down.svg";
        break;
    case kUpIcon:
        resource = ":/icons/up.svg";
        break;
    default:
        return QIcon();
    }
    return QIcon(new SvgIconEngine(QString::fromLatin1(resource)));
}
