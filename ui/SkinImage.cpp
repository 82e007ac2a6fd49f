#include "SkinImage.h"

#include "DevicePixels.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

namespace {

// A skin button as assistive technology sees it: a button that can be pressed.
class SkinButtonAccessible final : public QAccessibleWidget {
  public:
    explicit SkinButtonAccessible(SkinImage* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction())
            static_cast<SkinImage*>(widget())->press();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface* skinButtonInterface(const QString&, QObject* object) {
    auto* image = qobject_cast<SkinImage*>(object);
    if (image == nullptr || !image->isButton()) return nullptr;
    return new SkinButtonAccessible(image);
}

} // namespace

SkinImage::SkinImage(const SkinPicture& picture, bool hover, QWidget* parent)
    : QWidget(parent), picture_(picture), hover_(hover) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(picture.width, picture.height);
}

void SkinImage::installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(skinButtonInterface);
        return true;
    }();
    (void)installed;
}

void SkinImage::makeButton(const QString& name, const QString& description, std::function<void()> press) {
    press_ = std::move(press);
    setAccessibleName(name);
    setAccessibleDescription(description);
    // The pointer's clicks are the frame's; the keyboard reaches the button by Tab.
    setFocusPolicy(Qt::TabFocus);
}

void SkinImage::press() {
    if (press_) press_();
}

void SkinImage::setOverlay(SkinImage* overlay) {
    overlay_ = overlay;
    overlay->underlying_ = this;
}

void SkinImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, skinPixmap(picture_, devicePixelRatioF(), hover_));
    const bool focused = hasFocus() || (underlying_ != nullptr && underlying_->hasFocus());
    if (!focused) return;
    // The focus frame: a dotted light line just inside the picture, and inside it a dark one whose
    // dots fill the light one's gaps, seen on the dark skin and on the lighter hover pictures alike;
    // in whole device pixels, crisp at every scale.
    const QRectF frame(rect().adjusted(2, 2, -2, -2));
    DevicePixels::drawDottedOutline(painter, frame, QColor(255, 255, 255));
    DevicePixels::drawDottedOutline(painter, frame, QColor(20, 60, 30), 1, 1);
}

void SkinImage::keyPressEvent(QKeyEvent* event) {
    if (isButton() && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SkinImage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    if (overlay_ != nullptr) overlay_->update();
}

void SkinImage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    if (overlay_ != nullptr) overlay_->update();
}
